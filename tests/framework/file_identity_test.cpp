#include "framework/file_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace korvanel {
namespace {

namespace fs = std::filesystem;

// A project and the other names it goes by:
//   real/house.kpf, real/sub/, alias -> real, link.kpf -> real/house.kpf,
//   relative.kpf -> real/../real/house.kpf, chain.kpf -> link.kpf,
//   dangling.kpf -> real/new.kpf (not there), loop.kpf -> loop.kpf.
class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.made());
    fs::create_directories(dir.File("real/sub"));
    std::ofstream(dir.File("real/house.kpf")) << "1123\r\n";
    fs::create_directory_symlink(dir.File("real"), dir.File("alias"));
    fs::create_symlink(dir.File("real/house.kpf"), dir.File("link.kpf"));
    fs::create_symlink("real/../real/house.kpf", dir.File("relative.kpf"));
    fs::create_symlink("link.kpf", dir.File("chain.kpf"));
    fs::create_symlink("real/new.kpf", dir.File("dangling.kpf"));
    fs::create_symlink("loop.kpf", dir.File("loop.kpf"));
    // The temporary folder itself may lie behind a link on this machine.
    real = fs::canonical(dir.path()).string();
  }

  test::TempDir dir;
  std::string real;
};

TEST_F(FileIdentityTest, EveryNameOfOneFileHasItsRealPath) {
  const std::string house = real + "/real/house.kpf";
  for (const std::string name :
       {"real/house.kpf", "alias/house.kpf", "link.kpf", "relative.kpf", "chain.kpf",
        "real/sub/../house.kpf", "alias/sub/../house.kpf", "real/./house.kpf"}) {
    EXPECT_EQ(FileIdentity(dir.File(name)), house) << name;
  }
  // Relative to the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir.File("alias/sub"));
  EXPECT_EQ(FileIdentity("../house.kpf"), house);
  EXPECT_EQ(FileIdentity("../../link.kpf"), house);
  fs::current_path(before);
}

TEST_F(FileIdentityTest, ANewFileIsNamedWhereItWouldBeMade) {
  const struct {
    std::string given, identity;
  } cases[] = {
      // The folder exists: its real path, then the name.
      {dir.File("real/new.kpf"), real + "/real/new.kpf"},
      {dir.File("alias/new.kpf"), real + "/real/new.kpf"},
      {dir.File("alias/sub/../new.kpf"), real + "/real/new.kpf"},
      // Through a dangling link: where the link points.
      {dir.File("dangling.kpf"), real + "/real/new.kpf"},
      // No such folder: the path made absolute and normal.
      {dir.File("missing/../missing/new.kpf"), dir.File("missing/new.kpf")},
      // A link that leads nowhere but to itself stays the name it is.
      {dir.File("loop.kpf"), real + "/loop.kpf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileIdentity(c.given), c.identity) << c.given;
  EXPECT_EQ(FileIdentity(""), "");
}

TEST_F(FileIdentityTest, AnAbsolutePathKeepsItsLinks) {
  EXPECT_EQ(AbsolutePath(dir.File("alias/./sub/../link.kpf")), dir.File("alias/link.kpf"));
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_EQ(AbsolutePath("link.kpf"), (fs::current_path() / "link.kpf").string());
  fs::current_path(before);
}

}  // namespace
}  // namespace korvanel

#include "framework/file_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace korvanel {
namespace {

class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()); }
  std::string File(const char* name) const { return dir.File(name); }

  test::TempDir dir{"korvanel-open"};
  test::HangGuard guard;  // a pipe opened the blocking way would stall the test
};

// None of these may block: a pipe without a writer or reader answers at once, and each refusal
// says what was there instead of a file.
TEST_F(FileOpenTest, OnlyRegularFilesAreReadAndNoPipeBlocks) {
  std::ofstream(File("photo.bmp")) << "BM";
  std::filesystem::create_directory(File("folder"));
  ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(File("photo.bmp"), File("link.bmp"));
  std::filesystem::create_symlink(File("pipe"), File("link-to-pipe"));

  for (const char* name : {"photo.bmp", "link.bmp"}) {
    OpenFailure failure{EIO, "stale"};
    std::FILE* file = OpenRegularFileForReading(File(name), &failure);
    ASSERT_NE(file, nullptr) << name;
    EXPECT_EQ(failure.error, 0);
    EXPECT_FALSE(failure.Elsewise());
    char text[3] = {};
    EXPECT_EQ(std::fread(text, 1, 2, file), 2u);  // reads block as usual afterwards
    EXPECT_STREQ(text, "BM");
    std::fclose(file);
  }

  struct Case {
    std::string path;
    bool followLinks;
    const char* reason;
  };
  const Case cases[] = {
      {File("folder"), true, "a folder"},
      {File("pipe"), true, "a named pipe (FIFO)"},
      {File("link-to-pipe"), true, "a named pipe (FIFO)"},
      {"/dev/zero", true, "a device"},
      {File("link.bmp"), false, "a symbolic link"},
      {File("missing"), true, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenFailure failure;
    EXPECT_EQ(OpenRegularFileDescriptor(c.path, c.followLinks, &failure), -1);
    EXPECT_EQ(failure.Reason(), c.reason);
    EXPECT_EQ(failure.Elsewise(), failure.error == 0);
    if (c.followLinks) {
      EXPECT_EQ(OpenRegularFileForReading(c.path), nullptr);
    }
  }
}

}  // namespace
}  // namespace korvanel

#include "image/file_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace korvanel {
namespace {

class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()); }
  std::string File(const char* name) const { return dir.File(name); }

  test::TempDir dir{"korvanel-open"};
};

// None of these may block: a pipe without a writer or reader answers at once.
TEST_F(FileOpenTest, OnlyRegularFilesAreReadAndNoPipeBlocks) {
  std::ofstream(File("photo.bmp")) << "BM";
  std::filesystem::create_directory(File("folder"));
  ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);

  std::FILE* file = OpenRegularFileForReading(File("photo.bmp"));
  ASSERT_NE(file, nullptr);
  char text[3] = {};
  EXPECT_EQ(std::fread(text, 1, 2, file), 2u);  // reads block as usual afterwards
  EXPECT_STREQ(text, "BM");
  std::fclose(file);
  for (const char* name : {"folder", "pipe", "missing"}) {
    EXPECT_EQ(OpenRegularFileForReading(File(name)), nullptr) << name;
  }
  EXPECT_EQ(OpenRegularFileForReading("/dev/zero"), nullptr);

  // Writing: a pipe nobody reads fails; a new file and a device open.
  EXPECT_EQ(OpenFileForWriting(File("pipe")), nullptr);
  for (const std::string& path : {File("new.jpg"), std::string("/dev/null")}) {
    file = OpenFileForWriting(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_GE(std::fputs("data", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
  }
  std::string written;
  std::ifstream(File("new.jpg")) >> written;
  EXPECT_EQ(written, "data");
}

}  // namespace
}  // namespace korvanel

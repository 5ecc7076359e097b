// The files of one export are replaced together or not at all; the safe writer's single-file
// behaviour is tested through every writer in tests/export/file_replacement_test.cpp.
#include "framework/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace korvanel {
namespace {

class ReplacingFileGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens each name in the group and writes its text there.
  bool Fill(ReplacingFileGroup& group, const std::vector<std::string>& names,
            const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      ReplacingFile* file = group.Open(dir.File(names[k]));
      if (file == nullptr) return false;
      file->Put(texts[k]);
    }
    return true;
  }

  test::TempDir dir{"korvanel-group"};
  const std::vector<std::string> names = {"house.wrl", "house0000.jpg", "house0001.jpg"};
};

TEST_F(ReplacingFileGroupTest, AWriteThatFailsReplacesNoneAndASuccessfulCommitReplacesAll) {
  for (const std::string& name : names) Write(name, "old " + name);
  const std::string large(8192, 'x');
  {
    ReplacingFileGroup group;
    ASSERT_TRUE(Fill(group, names, {"world", "texture 0", large}));
    const test::FileSizeLimit limit(4096);
    EXPECT_FALSE(group.Commit());
  }
  for (const std::string& name : names) EXPECT_EQ(Read(name), "old " + name);
  EXPECT_EQ(dir.Names().size(), names.size());  // no temporary left

  // A file finished at once tells the group, before the commit, that it cannot succeed.
  {
    ReplacingFileGroup group;
    ASSERT_TRUE(Fill(group, names, {"world", "texture 0", "texture 1"}));
    ReplacingFile* last = group.Open(dir.File("house0002.jpg"));
    ASSERT_NE(last, nullptr);
    last->Put(large);
    EXPECT_FALSE(group.failed());
    {
      const test::FileSizeLimit limit(4096);
      EXPECT_FALSE(last->Finish());
    }
    EXPECT_TRUE(group.failed());
    EXPECT_FALSE(group.Commit());
  }
  for (const std::string& name : names) EXPECT_EQ(Read(name), "old " + name);
  EXPECT_EQ(dir.Names().size(), names.size());

  // What cannot be a file of the group is refused at once and leaves the group as it was; a
  // pipe nobody reads blocks nothing.
  const test::HangGuard guard;
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  ReplacingFileGroup group;
  ASSERT_TRUE(Fill(group, names, {"world", "texture 0", "texture 1"}));
  for (const char* refused : {"pipe", "folder", "missing/file"}) {
    EXPECT_EQ(group.Open(dir.File(refused)), nullptr) << refused;
  }
  EXPECT_FALSE(group.failed());
  EXPECT_TRUE(group.Commit());
  EXPECT_EQ(Read("house.wrl"), "world");
  EXPECT_EQ(Read("house0001.jpg"), "texture 1");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "house.wrl", "house0000.jpg",
                                                   "house0001.jpg", "pipe"}));
}

// A rename that fails (a folder put in a texture's place after it was opened) puts back the
// files renamed before it, previous or new, and leaves no temporary or second name behind.
TEST_F(ReplacingFileGroupTest, ARenameThatFailsPutsBackTheFilesRenamedBeforeIt) {
  for (const std::string& name : names) Write(name, "old " + name);
  ReplacingFileGroup group;
  ASSERT_TRUE(Fill(group, names, {"world", "texture 0", "texture 1"}));
  ASSERT_NE(group.Open(dir.File("house0002.jpg")), nullptr);  // new: goes again
  std::filesystem::remove(dir.File("house0000.jpg"));
  std::filesystem::create_directory(dir.File("house0000.jpg"));
  EXPECT_FALSE(group.Commit());
  EXPECT_EQ(Read("house.wrl"), "old house.wrl");
  EXPECT_EQ(Read("house0001.jpg"), "old house0001.jpg");
  EXPECT_EQ(dir.Names(), names);
}

// An export of thousands of textures finishes each as it is written: the group then holds no
// descriptor for them, whatever the process may have open.
TEST_F(ReplacingFileGroupTest, FinishedFilesHoldNoDescriptor) {
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
  rlimit few = previous;
  few.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  bool opened = true;
  bool committed = false;
  {
    ReplacingFileGroup group;
    for (int k = 0; k < 500 && opened; ++k) {
      ReplacingFile* file = group.Open(dir.File("t" + std::to_string(k) + ".jpg"));
      opened = file != nullptr;
      if (opened) {
        file->Put("texture");
        opened = file->Finish();
      }
    }
    committed = opened && group.Commit();
  }
  setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(committed);
  EXPECT_EQ(dir.Names().size(), 500u);
  EXPECT_EQ(Read("t499.jpg"), "texture");
}

}  // namespace
}  // namespace korvanel

#include "framework/writer_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/dead_process.h"
#include "support/temp_dir.h"

namespace korvanel {
namespace {

// A temporary made by the running process as a writer makes it; its path.
std::string MakeTemporary(const std::string& folder, const std::string& stem) {
  std::string path = WriterTemporaryTemplate(folder, stem);
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) return {};
  close(descriptor);
  return path;
}

// A child that made a temporary as a writer does and now waits to be killed; the path comes back
// through a file.
class TemporaryWriter {
 public:
  TemporaryWriter(const std::string& folder, const std::string& stem)
      : child_([&] {
          const std::string path = MakeTemporary(folder, stem);
          std::ofstream(folder + "child-made") << path;
        }) {
    std::ifstream(folder + "child-made") >> path_;
    std::filesystem::remove(folder + "child-made");
  }
  test::ChildProcess& child() { return child_; }
  const std::string& path() const { return path_; }

 private:
  test::ChildProcess child_;
  std::string path_;
};

TEST(WriterProcessTest, AWriterRunsUntilItHasEndedEvenUnreaped) {
  const WriterProcess me = ThisWriter();
  EXPECT_EQ(me.pid, getpid());
  EXPECT_EQ(me.host, ThisHostName());
  EXPECT_GT(me.start, 0u);  // this system has /proc
  EXPECT_TRUE(WriterRuns(me));
  EXPECT_TRUE(WriterRuns({me.pid, me.host, 0}));  // no start time: any process of the id

  // The same id with another start time is a later process given a reused id.
  EXPECT_FALSE(WriterRuns({me.pid, me.host, me.start + 1}));
  EXPECT_FALSE(WriterRuns({test::DeadProcessId(), me.host, 0}));
  EXPECT_FALSE(WriterRuns({0, me.host, 0}));
  // Another host's process cannot be checked from here.
  EXPECT_TRUE(WriterRuns({test::DeadProcessId(), "somewhere-else", 0}));

  test::ChildProcess child([] {});
  EXPECT_TRUE(WriterRuns({child.pid(), me.host, 0}));
  child.KillToZombie();
  // Its id still answers a signal, but the writer has ended.
  EXPECT_EQ(kill(child.pid(), 0), 0);
  EXPECT_FALSE(WriterRuns({child.pid(), me.host, 0}));
}

// What killed writers left goes; what running writers are writing, what another host's writer
// wrote and every other file stay.
TEST(WriterProcessTest, OrphanedTemporariesGoAndLiveOnesStay) {
  test::TempDir dir;
  ASSERT_TRUE(dir.made());
  const std::string folder = dir.path() + "/";
  const std::string stem = ".house.obj.korvanel-export-";
  const std::string host = ThisHostName();

  TemporaryWriter killed(folder, stem), zombie(folder, stem), running(folder, stem);
  killed.child().Kill();
  zombie.child().KillToZombie();
  const std::string mine = MakeTemporary(folder, stem);
  // Named before the start time was recorded, by a writer that is gone.
  const std::string older = stem + host + "-" + std::to_string(test::DeadProcessId()) + "-a1B2c3";
  // Our id, but a start time this process never had: an earlier process with our id.
  const std::string reused = stem + host + "-" + std::to_string(getpid()) + "-1-a1B2c3";
  const std::string dead = std::to_string(test::DeadProcessId());
  const std::vector<std::string> kept = {
      stem + "elsewhere-" + dead + "-1-a1B2c3",                         // another host
      ".other.obj.korvanel-export-" + host + "-" + dead + "-1-a1B2c3",  // another stem
      stem + host + "-" + dead + "-1-a1B2",  // not mkstemp's six characters
      stem + host + "-12x-1-a1B2c3",         // no process id
      stem + host + "-" + dead + "-1-a1B2c3-more",
  };
  for (const std::string& name : std::vector<std::string>{older, reused})
    std::ofstream(folder + name) << "left";
  for (const std::string& name : kept) std::ofstream(folder + name) << "kept";
  std::filesystem::create_directory(folder + stem + host + "-" + dead + "-1-Folder");
  for (const std::string& path : {killed.path(), zombie.path(), running.path(), mine})
    ASSERT_TRUE(std::filesystem::exists(path)) << path;

  EXPECT_EQ(RemoveOrphanedTemporaries(folder, stem), 4);
  for (const std::string& path : {killed.path(), zombie.path(), folder + older, folder + reused})
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const std::string& path : {running.path(), mine}) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder + stem + host + "-" + dead + "-1-Folder"));
}

// A stem too long for a name gives a short one that the clean-up of every stem knows.
TEST(WriterProcessTest, ATooLongNameGetsAShortStemThatIsCleanedUpToo) {
  test::TempDir dir;
  ASSERT_TRUE(dir.made());
  const std::string folder = dir.path() + "/";
  const std::string stem = "." + std::string(240, 'n') + ".kpf.korvanel-save-";
  TemporaryWriter killed(folder, stem);
  killed.child().Kill();
  ASSERT_FALSE(killed.path().empty());
  EXPECT_EQ(killed.path().rfind(folder + ".korvanel-tmp-" + ThisHostName() + "-", 0), 0u)
      << killed.path();
  EXPECT_EQ(RemoveOrphanedTemporaries(folder, ".korvanel-export-"), 1);
  EXPECT_FALSE(std::filesystem::exists(killed.path()));
}

}  // namespace
}  // namespace korvanel

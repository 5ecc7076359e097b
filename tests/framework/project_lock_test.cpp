#include "framework/project_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/dead_process.h"
#include "support/temp_dir.h"

namespace korvanel {
namespace {

class ProjectLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()); }

  void WriteLock(const std::string& text) const { std::ofstream(lockPath) << text; }
  std::string ReadLock() const {
    std::ifstream in(lockPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Everything in the folder: a lock leaves no temporary behind.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                  std::filesystem::directory_iterator()));
  }

  test::TempDir dir;
  std::string project = dir.File("house.kpf");
  std::string lockPath = dir.File(".~house.kpf.lock");
};

TEST_F(ProjectLockTest, TheLockNamesItsHolderAndGoesWithIt) {
  EXPECT_EQ(ProjectLock::LockPathFor(project), lockPath);
  EXPECT_EQ(ProjectLock::LockPathFor("house.kpf"), ".~house.kpf.lock");
  {
    ProjectLock lock;
    ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(ReadLock().rfind(std::to_string(getpid()) + "\n" + ThisHostName() + "\n", 0), 0u)
        << ReadLock();
    EXPECT_EQ(Entries(), 1u);

    // A second writer, even in this process, is refused and told who holds the file.
    ProjectLock second;
    EXPECT_EQ(second.Acquire(project), LockResult::kHeldByOther);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder().pid, getpid());
    EXPECT_EQ(LockedMessage(project, second.holder()),
              "house.kpf is open in another Korvanel (process " + std::to_string(getpid()) +
                  " on " + ThisHostName() + ")");

    // Moving the lock keeps it held once.
    ProjectLock moved = std::move(lock);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(lock.held());
  }
  EXPECT_FALSE(std::filesystem::exists(lockPath));
  ProjectLock again;
  EXPECT_EQ(again.Acquire(project), LockResult::kLocked);
}

TEST_F(ProjectLockTest, StaleLocksAreTakenOverAndLiveOnesAreNot) {
  const std::string host = ThisHostName();
  struct Case {
    const char* what;
    std::string text;
    LockResult result;
  };
  const Case cases[] = {
      {"a process that has ended", std::to_string(test::DeadProcessId()) + "\n" + host + "\n0\n",
       LockResult::kLocked},
      // Our own id, but not a lock this process took: left by an earlier process with that id.
      {"an earlier process with our id", std::to_string(getpid()) + "\n" + host + "\n0\n",
       LockResult::kLocked},
      {"no lock we can read", "garbage", LockResult::kLocked},
      {"an empty file", "", LockResult::kLocked},
      // The parent of the test runs as long as the test does.
      {"a running process", std::to_string(getppid()) + "\n" + host + "\n0\n",
       LockResult::kHeldByOther},
      // Another host's process cannot be checked: its lock holds.
      {"another host", std::to_string(test::DeadProcessId()) + "\nsomewhere-else\n0\n",
       LockResult::kHeldByOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLock(c.text);
    ProjectLock lock;
    EXPECT_EQ(lock.Acquire(project), c.result);
    if (c.result == LockResult::kLocked) {
      EXPECT_EQ(ReadLock().rfind(std::to_string(getpid()) + "\n", 0), 0u);
    } else {
      EXPECT_EQ(ReadLock(), c.text);  // a live lock is never touched
    }
    EXPECT_EQ(Entries(), 1u);
    lock.Release();
    std::filesystem::remove(lockPath);
  }
}

TEST_F(ProjectLockTest, ALockFromAReusedProcessIdIsStale) {
  // The running parent's id with a start time it never had.
  WriteLock(std::to_string(getppid()) + "\n" + ThisHostName() + "\n1\n");
  ProjectLock lock;
  EXPECT_EQ(lock.Acquire(project), LockResult::kLocked);
}

TEST_F(ProjectLockTest, ReleaseLeavesALockThatIsNoLongerOurs) {
  ProjectLock lock;
  ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
  // Removed by hand and taken by another writer meanwhile.
  std::filesystem::remove(lockPath);
  WriteLock("1\nsomewhere-else\n0\n");
  lock.Release();
  EXPECT_EQ(ReadLock(), "1\nsomewhere-else\n0\n");
}

TEST_F(ProjectLockTest, AFolderWithoutRoomForALockIsUnavailable) {
  ProjectLock lock;
  EXPECT_EQ(lock.Acquire(dir.File("missing/house.kpf")), LockResult::kUnavailable);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace korvanel

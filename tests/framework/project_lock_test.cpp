#include "framework/project_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/child_process.h"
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

// A writer killed but not yet reaped by its parent holds nothing: its lock is taken over.
TEST_F(ProjectLockTest, TheLockOfAZombieIsTakenOver) {
  test::ChildProcess writer([&] {
    // Held until the child is killed.
    if ((new ProjectLock)->Acquire(project) != LockResult::kLocked) _exit(1);
  });
  ProjectLock lock;
  ASSERT_EQ(lock.Acquire(project), LockResult::kHeldByOther);
  EXPECT_EQ(lock.holder().pid, writer.pid());
  writer.KillToZombie();
  EXPECT_EQ(lock.Acquire(project), LockResult::kLocked);
  EXPECT_EQ(ReadLock().rfind(std::to_string(getpid()) + "\n", 0), 0u);
}

// The lock is written under a name of its own and then linked; a writer killed in between leaves
// that file, which the next writer removes unless its writer still runs.
TEST_F(ProjectLockTest, TheTemporaryOfAWriterKilledBeforeTheLinkGoes) {
  const std::string folder = dir.path() + "/";
  auto temporary = [&] {
    std::string path = WriterTemporaryTemplate(folder, ".~house.kpf.lock-");
    const int descriptor = mkstemp(path.data());
    if (descriptor >= 0) close(descriptor);
  };
  test::ChildProcess killed(temporary), running(temporary);
  killed.Kill();
  ASSERT_EQ(Entries(), 2u);
  ProjectLock lock;
  ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
  EXPECT_EQ(Entries(), 2u);  // the lock and the running writer's temporary
  const std::string prefix = ".~house.kpf.lock-" + ThisHostName() + "-";
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != ".~house.kpf.lock") {
      EXPECT_EQ(name.rfind(prefix + std::to_string(running.pid()) + "-", 0), 0u) << name;
    }
  }
}

// Nothing at the lock's path can make a writer wait: a folder, a link or a pipe blocks the
// project, stays as it is and is named as the file to remove.
TEST_F(ProjectLockTest, WhatIsNoLockFileBlocksAtOnceAndIsNamed) {
  const test::HangGuard guard;
  std::ofstream(dir.File("elsewhere"))
      << std::to_string(test::DeadProcessId()) + "\n" + ThisHostName() + "\n0\n";
  struct Case {
    const char* what;
    void (*make)(const std::string& path, const std::string& target);
    std::string obstacle;
  };
  const Case cases[] = {
      {"a folder",
       [](const std::string& p, const std::string&) { std::filesystem::create_directory(p); },
       "is a folder, not a lock file"},
      {"a named pipe", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); },
       "is a named pipe (FIFO), not a lock file"},
      // Even to a stale lock: ours are never links, and a link may point anywhere.
      {"a symbolic link",
       [](const std::string& p, const std::string& target) {
         std::filesystem::create_symlink(target, p);
       },
       "is a symbolic link, not a lock file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(lockPath, dir.File("elsewhere"));
    ProjectLock lock;
    EXPECT_EQ(lock.Acquire(project), LockResult::kHeldByOther);
    EXPECT_EQ(lock.holder().obstacle, c.obstacle);
    EXPECT_EQ(LockedMessage(project, lock.holder()), "house.kpf cannot be locked: " + lockPath +
                                                         " " + c.obstacle +
                                                         "; remove it to save the project");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lockPath)));
    EXPECT_EQ(Entries(), 2u);  // no temporary left either
    std::filesystem::remove(lockPath);
  }

  // A lock of ours exchanged for a pipe is left alone on release, without waiting.
  ProjectLock lock;
  ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
  std::filesystem::remove(lockPath);
  ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
  lock.Release();
  EXPECT_TRUE(std::filesystem::is_fifo(lockPath));
}

// A stale lock in a folder where only its owner may remove it (sticky, as /tmp) blocks another
// user, and the message says so instead of naming a writer that has ended. Run as nobody even
// where the tests run as root.
TEST_F(ProjectLockTest, AStaleLockThatMayNotBeRemovedIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t nobody = 65534;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string sticky = dir.File("shared");
  std::filesystem::create_directory(sticky);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string shared = sticky + "/house.kpf";
  std::ofstream(ProjectLock::LockPathFor(shared))
      << std::to_string(test::DeadProcessId()) + "\n" + ThisHostName() + "\n0\n";
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    ProjectLock lock;
    const LockResult result = lock.Acquire(shared);
    std::ofstream(sticky + "/said") << LockedMessage(shared, lock.holder());
    _exit(result == LockResult::kHeldByOther ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(sticky + "/said");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "house.kpf cannot be locked: " + ProjectLock::LockPathFor(shared) +
                " is left by a Korvanel that has ended and may not be removed by this user "
                "(Operation not permitted); remove it to save the project");
}

// Another host's lock cannot be checked from here: the message says which file to remove once
// that Korvanel has ended. A lock of this host needs no such advice.
TEST_F(ProjectLockTest, AnotherHostsLockNamesTheFileToRemove) {
  WriteLock("4711\nsomewhere-else\n0\n");
  ProjectLock lock;
  ASSERT_EQ(lock.Acquire(project), LockResult::kHeldByOther);
  EXPECT_EQ(LockedMessage(project, lock.holder()),
            "house.kpf is open in another Korvanel (process 4711 on somewhere-else); if that "
            "Korvanel has ended, remove " +
                lockPath);
}

TEST_F(ProjectLockTest, AFolderWithoutRoomForALockIsUnavailable) {
  ProjectLock lock;
  EXPECT_EQ(lock.Acquire(dir.File("missing/house.kpf")), LockResult::kUnavailable);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace korvanel

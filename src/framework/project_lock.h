// One writer per project file: a lock file beside the project (".~NAME.kpf.lock") holding the
// process id and host of the writer, as office suites keep theirs. The lock is advisory; it keeps
// two Korvanel processes from saving over each other's results. A lock whose process is gone from
// this host is stale and taken over; a lock from another host is always respected, since its
// process cannot be checked. Anything else at the lock's path (a folder, a link, a pipe) blocks
// the project until it is removed, and is never opened in a way that could block.
#pragma once

#include <sys/types.h>

#include <string>

#include "framework/writer_process.h"

namespace korvanel {

struct LockHolder {
  long long pid = 0;
  std::string host;
  // What stands at the lock's path when it is no lock this program can judge or take over: "is
  // a folder, not a lock file", "cannot be read (Permission denied)". Empty for a lock.
  std::string obstacle;
};

enum class LockResult {
  kLocked,       // this process holds the lock now
  kHeldByOther,  // another writer holds it; holder() says who
  kUnavailable,  // no lock can be made there (a read-only folder): nobody can save there either
};

class ProjectLock {
 public:
  ProjectLock() = default;
  ~ProjectLock();  // releases the lock
  ProjectLock(ProjectLock&& other) noexcept;
  ProjectLock& operator=(ProjectLock&& other) noexcept;
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

  // Locks `projectPath` for this process, releasing any lock held before; the lock goes beside
  // the file's identity, so every name of one file finds it. A second lock on the same file
  // within this process counts as held by another writer.
  LockResult Acquire(const std::string& projectPath);
  // Removes the lock file if it is still ours.
  void Release();

  bool held() const { return !lockPath_.empty(); }
  // The writer named by the lock file after kHeldByOther.
  const LockHolder& holder() const { return holder_; }

  // "/dir/.~house.kpf.lock" for "/dir/house.kpf".
  static std::string LockPathFor(const std::string& projectPath);

 private:
  std::string lockPath_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string content_;  // what our lock file says
  LockHolder holder_;
};

// "house.kpf is open in another Korvanel (process 4711 on workstation)"; for a lock of another
// host, whose process cannot be checked, and for anything else at the lock's path the message
// names the file to remove.
std::string LockedMessage(const std::string& projectPath, const LockHolder& holder);

}  // namespace korvanel

#include "framework/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "framework/file_identity.h"
#include "framework/path_parts.h"

namespace korvanel {
namespace {

constexpr int kAttempts = 5;

// The locks this process holds, by file identity: a lock file naming our own process id is ours
// only if it is one of these, otherwise it was left by an earlier process with the same id.
std::mutex heldMutex;
std::set<std::pair<dev_t, ino_t>>& HeldLocks() {
  static std::set<std::pair<dev_t, ino_t>> held;
  return held;
}

// The start time of a process in clock ticks after boot, 0 when unknown: with the id it tells a
// process from a later one that was given the same id.
unsigned long long StartTime(long long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields 3 .. 21 come before the start time, field 22.
  for (int n = 3; n <= 21 && fields >> field; ++n) {
  }
  unsigned long long start = 0;
  fields >> start;
  return start;
}

struct LockContent {
  LockHolder holder;
  unsigned long long start = 0;
};

std::string Format(const LockContent& content) {
  return std::to_string(content.holder.pid) + "\n" + content.holder.host + "\n" +
         std::to_string(content.start) + "\n";
}

// nullopt-like: pid 0 when the text is no lock this program wrote.
LockContent Parse(const std::string& text) {
  LockContent content;
  std::istringstream lines(text);
  std::string pid, host, start;
  if (!std::getline(lines, pid) || !std::getline(lines, host)) return content;
  std::getline(lines, start);
  long long value = 0;
  const auto parsed = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != pid.data() + pid.size() || value <= 0 ||
      host.empty()) {
    return content;
  }
  std::from_chars(start.data(), start.data() + start.size(), content.start);
  content.holder = {value, host};
  return content;
}

std::string ReadAll(int descriptor) {
  std::string text;
  char buffer[512];
  while (text.size() < 4096) {
    const ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(descriptor, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the lock in this file belongs to nobody any more.
bool IsStale(const LockContent& content, const struct stat& file) {
  if (content.holder.pid <= 0) return true;  // not a lock we can read: nobody's
  if (content.holder.host != ThisHostName()) return false;
  if (content.holder.pid == getpid()) {
    std::lock_guard<std::mutex> guard(heldMutex);
    return HeldLocks().count({file.st_dev, file.st_ino}) == 0;
  }
  if (!ProcessExists(content.holder.pid)) return true;
  const unsigned long long start = StartTime(content.holder.pid);
  return content.start != 0 && start != 0 && start != content.start;
}

enum class Inspection { kLive, kRemoved, kRetry };

// Reads the lock at `path` and removes it when stale. Whoever removes a lock holds flock() on it
// and checks that the path still names that file, so two processes taking over one stale lock
// never remove the lock the faster one has just made.
Inspection InspectLock(const std::string& path, LockHolder& holder) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return errno == ENOENT ? Inspection::kRetry : Inspection::kLive;
  const bool guarded = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  // Another process is judging this lock right now; its verdict will show on the next try.
  const bool busy = !guarded && errno == EWOULDBLOCK;
  Inspection result = Inspection::kRetry;
  struct stat opened, current;
  if (!busy && fstat(descriptor, &opened) == 0) {
    // Without flock (some network file systems) the lock is judged without the guard.
    const bool same = stat(path.c_str(), &current) == 0 && opened.st_dev == current.st_dev &&
                      opened.st_ino == current.st_ino;
    if (same) {
      const LockContent content = Parse(ReadAll(descriptor));
      holder = content.holder;
      if (!IsStale(content, opened)) {
        result = Inspection::kLive;
      } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        result = Inspection::kLive;  // a stale lock we may not remove still blocks
      } else {
        result = Inspection::kRemoved;
      }
    }
  }
  close(descriptor);
  return result;
}

}  // namespace

std::string ThisHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

bool ProcessExists(long long pid) {
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string ProjectLock::LockPathFor(const std::string& projectPath) {
  const std::string folder(FolderOf(projectPath));
  return folder + ".~" + projectPath.substr(folder.size()) + ".lock";
}

std::string LockedMessage(const std::string& projectPath, const LockHolder& holder) {
  return projectPath.substr(FolderOf(projectPath).size()) +
         " is open in another Korvanel (process " + std::to_string(holder.pid) + " on " +
         (holder.host.empty() ? std::string("an unknown host") : holder.host) + ")";
}

ProjectLock::~ProjectLock() {
  Release();
}

ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : lockPath_(std::exchange(other.lockPath_, std::string())),
      device_(other.device_),
      inode_(other.inode_),
      content_(std::move(other.content_)),
      holder_(std::move(other.holder_)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
  if (this != &other) {
    Release();
    lockPath_ = std::exchange(other.lockPath_, std::string());
    device_ = other.device_;
    inode_ = other.inode_;
    content_ = std::move(other.content_);
    holder_ = std::move(other.holder_);
  }
  return *this;
}

LockResult ProjectLock::Acquire(const std::string& projectPath) {
  Release();
  holder_ = {};
  // Beside the file itself, whatever name it was given by.
  const std::string path = LockPathFor(FileIdentity(projectPath));
  LockContent mine;
  mine.holder = {static_cast<long long>(getpid()), ThisHostName()};
  mine.start = StartTime(mine.holder.pid);
  const std::string text = Format(mine);

  // The lock appears complete or not at all: written under another name, then linked.
  std::string temporary = path + "-XXXXXX";
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return LockResult::kUnavailable;
  bool written = WriteAll(descriptor, text) && fchmod(descriptor, 0644) == 0;
  struct stat mineStat;
  written = fstat(descriptor, &mineStat) == 0 && written;
  close(descriptor);
  if (!written) {
    unlink(temporary.c_str());
    return LockResult::kUnavailable;
  }

  LockResult result = LockResult::kHeldByOther;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (link(temporary.c_str(), path.c_str()) == 0) {
      result = LockResult::kLocked;
      break;
    }
    if (errno != EEXIST) {
      // A file system without hard links: the rename cannot fail on an existing lock, so it is
      // made only when none is there; the window between the check and the rename is small.
      struct stat existing;
      if ((errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) &&
          lstat(path.c_str(), &existing) != 0 && errno == ENOENT &&
          rename(temporary.c_str(), path.c_str()) == 0) {
        temporary.clear();
        result = LockResult::kLocked;
      } else {
        result = LockResult::kUnavailable;
      }
      break;
    }
    const Inspection inspection = InspectLock(path, holder_);
    if (inspection == Inspection::kLive) {
      result = LockResult::kHeldByOther;
      break;
    }
    // Removed as stale, or changing under us: try again.
  }
  if (!temporary.empty()) unlink(temporary.c_str());
  if (result != LockResult::kLocked) return result;

  lockPath_ = path;
  device_ = mineStat.st_dev;
  inode_ = mineStat.st_ino;
  content_ = text;
  holder_ = mine.holder;
  std::lock_guard<std::mutex> guard(heldMutex);
  HeldLocks().insert({device_, inode_});
  return result;
}

void ProjectLock::Release() {
  if (lockPath_.empty()) return;
  // Someone may have taken a lock we lost (removed by hand and made anew): that one stays. A new
  // file may get our old inode, so what it says decides too.
  const int descriptor = open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor >= 0) {
    struct stat current;
    if (fstat(descriptor, &current) == 0 && current.st_dev == device_ && current.st_ino == inode_ &&
        ReadAll(descriptor) == content_) {
      unlink(lockPath_.c_str());
    }
    close(descriptor);
  }
  {
    std::lock_guard<std::mutex> guard(heldMutex);
    HeldLocks().erase({device_, inode_});
  }
  lockPath_.clear();
}

}  // namespace korvanel

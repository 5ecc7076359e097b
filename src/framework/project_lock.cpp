#include "framework/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "framework/file_identity.h"
#include "framework/file_open.h"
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

std::string Format(const WriterProcess& writer) {
  return std::to_string(writer.pid) + "\n" + writer.host + "\n" + std::to_string(writer.start) +
         "\n";
}

// Pid 0 when the text is no lock this program wrote.
WriterProcess Parse(const std::string& text) {
  WriterProcess content;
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
  content.pid = value;
  content.host = host;
  return content;
}

// A lock is a few short lines; more is no lock of ours.
std::string ReadAll(int descriptor) {
  return ReadUpTo(descriptor, 4096);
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
bool IsStale(const WriterProcess& writer, const struct stat& file) {
  if (writer.pid <= 0) return true;  // not a lock we can read: nobody's
  if (writer.host == ThisHostName() && writer.pid == getpid()) {
    std::lock_guard<std::mutex> guard(heldMutex);
    return HeldLocks().count({file.st_dev, file.st_ino}) == 0;
  }
  return !WriterRuns(writer);
}

// The lock file's own name is the stem of its temporaries: ".~house.kpf.lock-HOST-...".
std::string TemporaryStem(const std::string& lockPath) {
  return std::string(FileNameOf(lockPath)) + "-";
}

enum class Inspection { kLive, kRemoved, kRetry };

// Reads the lock at `path` and removes it when stale. Whoever removes a lock holds flock() on it
// and checks that the path still names that file, so two processes taking over one stale lock
// never remove the lock the faster one has just made.
Inspection InspectLock(const std::string& path, LockHolder& holder) {
  // Never through a link, and never blocking on a pipe: our locks are plain files.
  OpenFailure failure;
  const int descriptor = OpenRegularFileDescriptor(path, false, &failure);
  if (descriptor < 0) {
    if (failure.error == ENOENT) return Inspection::kRetry;
    holder = {};
    holder.obstacle = failure.Elsewise() ? "is " + failure.Reason() + ", not a lock file"
                                         : "cannot be read (" + failure.Reason() + ")";
    return Inspection::kLive;
  }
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
      const WriterProcess writer = Parse(ReadAll(descriptor));
      holder = {writer.pid, writer.host, {}};
      if (!IsStale(writer, opened)) {
        result = Inspection::kLive;
      } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        // A stale lock we may not remove still blocks, but names no writer.
        const int error = errno;
        holder = {};
        holder.obstacle = std::string(
                              "is left by a Korvanel that has ended and may not be "
                              "removed by this user (") +
                          std::strerror(error) + ")";
        result = Inspection::kLive;
      } else {
        result = Inspection::kRemoved;
      }
    }
  }
  close(descriptor);
  return result;
}

}  // namespace

std::string ProjectLock::LockPathFor(const std::string& projectPath) {
  const std::string folder(FolderOf(projectPath));
  return folder + ".~" + projectPath.substr(folder.size()) + ".lock";
}

std::string LockedMessage(const std::string& projectPath, const LockHolder& holder) {
  const std::string name(FileNameOf(projectPath));
  const std::string lockPath = ProjectLock::LockPathFor(projectPath);
  if (!holder.obstacle.empty()) {
    return name + " cannot be locked: " + lockPath + " " + holder.obstacle +
           "; remove it to save the project";
  }
  std::string text = name + " is open in another Korvanel (process " + std::to_string(holder.pid) +
                     " on " + (holder.host.empty() ? std::string("an unknown host") : holder.host) +
                     ")";
  // Its process cannot be checked from here: whether it still runs is the user's to tell.
  if (holder.host != ThisHostName()) text += "; if that Korvanel has ended, remove " + lockPath;
  return text;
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
  const WriterProcess mine = ThisWriter();
  const std::string text = Format(mine);

  // The lock appears complete or not at all: written under another name, then linked. That name
  // says whose it is, so that one left by a writer killed before the link goes with the next.
  const std::string folder(FolderOf(path));
  RemoveOrphanedTemporaries(folder, TemporaryStem(path));
  std::string temporary = WriterTemporaryTemplate(folder, TemporaryStem(path));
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
  holder_ = {mine.pid, mine.host, {}};
  std::lock_guard<std::mutex> guard(heldMutex);
  HeldLocks().insert({device_, inode_});
  return result;
}

void ProjectLock::Release() {
  if (lockPath_.empty()) return;
  // Someone may have taken a lock we lost (removed by hand and made anew): that one stays. A new
  // file may get our old inode, so what it says decides too.
  const int descriptor = OpenRegularFileDescriptor(lockPath_, false);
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

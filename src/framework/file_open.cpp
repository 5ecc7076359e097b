/*
 * Opens a path for reading only when a regular file stands there: it is checked by name before the
 * open and by descriptor after it. OpenRegularFileForReading wraps that descriptor in a stream,
 * while ReadUpTo reads from a descriptor directly. A failed open is told either as an errno or as
 * the kind of thing found.
 */
#include "framework/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvanel {
namespace {

// Expects a mode that is not a regular file's, which would come out as "a special file".
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

// Back to blocking reads and writes once the open itself could not block.
bool MakeBlocking(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::FILE* Adopt(int descriptor, const char* mode, OpenFailure* failure) {
  std::FILE* file = fdopen(descriptor, mode);
  if (file == nullptr) {
    // errno is taken before close, which may overwrite it; on success the stream owns the
    // descriptor.
    if (failure != nullptr) *failure = {errno, nullptr};
    close(descriptor);
  }
  return file;
}

}  // namespace

std::string OpenFailure::Reason() const {
  if (kind != nullptr) return kind;
  return std::strerror(error);
}

int OpenRegularFileDescriptor(const std::string& path, bool followLinks, OpenFailure* failure) {
  OpenFailure ignored;
  OpenFailure& why = failure != nullptr ? *failure : ignored;
  // A reused failure must not keep an earlier kind, which Reason() prefers to the errno.
  why = {};
  struct stat status;
  // Looked at first, so that a device or a pipe is never opened at all.
  if ((followLinks ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    why.error = errno;
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    why.kind = KindOf(status.st_mode);
    return -1;
  }
  // Non-blocking and checked once more: the path may have been given to a pipe meanwhile.
  const int descriptor =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (descriptor < 0) {
    why.error = errno;
    // O_NOFOLLOW reports a link put there after the lstat as ELOOP.
    if (errno == ELOOP && !followLinks) why = {0, KindOf(S_IFLNK)};
    return -1;
  }
  if (fstat(descriptor, &status) != 0 || !MakeBlocking(descriptor)) {
    why.error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    why.kind = KindOf(status.st_mode);
  } else {
    return descriptor;
  }
  close(descriptor);
  return -1;
}

std::FILE* OpenRegularFileForReading(const std::string& path, OpenFailure* failure) {
  const int descriptor = OpenRegularFileDescriptor(path, true, failure);
  if (descriptor < 0) return nullptr;
  return Adopt(descriptor, "rb", failure);
}

std::string ReadUpTo(int descriptor, std::size_t most) {
  std::string text;
  char buffer[512];
  while (text.size() < most) {
    // With `most` at 600 the first read asks for 512 bytes and, if that came full, the next for
    // 88.
    const ssize_t n = read(descriptor, buffer, std::min(sizeof buffer, most - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace korvanel

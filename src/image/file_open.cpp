/*
 * Opens with O_NONBLOCK so that a pipe cannot stall the open, then clears the flag and wraps the
 * descriptor in a FILE, whose fclose also closes the descriptor.
 */
#include "image/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanel {
namespace {

// Back to blocking reads and writes once the open itself could not block, then a FILE.
std::FILE* Adopt(int descriptor, const char* mode) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, mode);
  if (file == nullptr) close(descriptor);
  return file;
}

}  // namespace

std::FILE* OpenRegularFileForReading(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status;
  // Tests the open descriptor instead of the path, so the file checked is the one read.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  return Adopt(descriptor, "rb");
}

std::FILE* OpenFileForWriting(const std::string& path) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  // A pipe without a reader ends here, as its open fails with ENXIO.
  if (descriptor < 0) return nullptr;
  return Adopt(descriptor, "wb");
}

}  // namespace korvanel

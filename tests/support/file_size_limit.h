// Makes writes fail the way a full disk does: beyond the limit a file cannot grow (EFBIG), for
// this process only and only while the object lives. SIGXFSZ is ignored meanwhile, so the failing
// write returns an error instead of ending the process.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace korvanel::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_;
  void (*previousHandler_)(int);
};

}  // namespace korvanel::test

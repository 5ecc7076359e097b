/*
 * Writes the tool's standard output and reports failures on standard error. The writing and
 * closing functions share one flag, so a broken output is described once however many calls fail,
 * and the close, which must come last, still returns false after an earlier failure.
 */
#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/write_failure.h"

namespace korvanel::cli {
namespace {

bool failedBefore = false;  // said once; the close must not say it again

bool Failed(int error) {
  if (!failedBefore) {
    // errno may still be 0 when only the stream's error flag was set; EIO then supplies a reason.
    std::fprintf(stderr, "korvanel-cli: could not write standard output: %s\n",
                 std::strerror(error != 0 ? error : EIO));
  }
  failedBefore = true;
  return false;
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return Failed(errno);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Failed(errno);
  return true;
}

bool CloseStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  // Saved before fclose, which may overwrite it; a failed flush is the reason to report.
  const int error = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && closed) return !failedBefore;
  return Failed(flushed ? errno : error);
}

void ReportWriteFailure() {
  const WriteFailure& failure = LastWriteFailure();
  if (failure.reason.empty()) return;
  std::fprintf(stderr, "korvanel-cli: could not write %s: %s\n", failure.path.c_str(),
               failure.reason.c_str());
}

}  // namespace korvanel::cli

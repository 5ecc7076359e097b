/*
 * Holds one failure record per thread, in which a later note overwrites the earlier one.
 */
#include "framework/write_failure.h"

#include <cstring>

namespace korvanel {
namespace {

thread_local WriteFailure last;

}  // namespace

void NoteWriteFailure(const std::string& path, int error) {
  // Both branches give a const char*, so this picks the string overload and does not recurse.
  NoteWriteFailure(path, error != 0 ? std::strerror(error) : "Input/output error");
}

void NoteWriteFailure(const std::string& path, const std::string& reason) {
  last.path = path;
  last.reason = reason;
}

const WriteFailure& LastWriteFailure() {
  return last;
}

void ClearWriteFailure() {
  last = {};
}

}  // namespace korvanel

// Why the last file write of this thread failed, for front ends that can say more than the
// message box's "Unable to open file": the batch tool prints "could not write PATH: REASON".
#pragma once

#include <string>

namespace korvanel {

struct WriteFailure {
  std::string path;
  std::string reason;  // empty: nothing failed since the last clear
};

// Records the failure of writing `path`, with errno's text.
void NoteWriteFailure(const std::string& path, int error);
// The same with a reason of our own ("not a regular file").
void NoteWriteFailure(const std::string& path, const std::string& reason);
const WriteFailure& LastWriteFailure();
void ClearWriteFailure();

}  // namespace korvanel

// What the batch tool writes, checked: a script must learn from the exit status that its output
// or file is incomplete (a full disk, a closed pipe), never find out later.
#pragma once

#include <string_view>

namespace korvanel::cli {

// Writes and flushes `text` to standard output; false after "korvanel-cli: could not write
// standard output: REASON" on standard error.
bool WriteStandardOutput(std::string_view text);

// Flushes and closes standard output at the end of the program; false after the same message.
bool CloseStandardOutput();

// After a failed command: "korvanel-cli: could not write PATH: REASON" for the file a writer
// could not complete, if one did.
void ReportWriteFailure();

}  // namespace korvanel::cli

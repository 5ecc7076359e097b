// The one way the program replaces a file it writes (the project save and every export): the new
// file is written beside its target under a temporary name and renamed over the target only
// after every write, the flush, the sync and the close succeeded, so a failed write leaves no
// partial file and the previous file stays as it was. Through a symbolic link the file it points
// to is replaced; the old file's mode and, where allowed, its owner are kept; a file that may not
// be written is not replaced. Writes are buffered and the first failure sticks; text goes out
// exactly as given (line ends are the caller's "\r\n"), numbers in the "C" locale's forms. The
// temporary names its writer (writer_process.h); those of killed writers beside the target are
// removed when the next file is written there.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "framework/project_text.h"

namespace korvanel {

class ReplacingFile {
 public:
  enum class Temporary {
    kExport,       // ".korvanel-export-HOST-PID-START-XXXXXX" beside the target
    kProjectSave,  // the save temporary named after the project too (save_temporary.h)
  };

  explicit ReplacingFile(std::string path, Temporary temporary = Temporary::kExport);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file; false when the target exists but is not a regular file or may not
  // be written, or its folder takes no new file.
  bool Open();

  void Put(std::string_view text);
  void PutFixed(double value);   // "%f": six decimals, "-0.000000" for negative zero
  void PutInt(long long value);  // "%d"

  // The open file itself, for a writer that writes through stdio; what was Put before comes
  // first. Tell the file about a failed write with Failed.
  std::FILE* Stream();
  void Failed();

  // Flushes, syncs, closes and renames over the target; false when any step or earlier write
  // failed, in which case the temporary file is removed.
  bool Commit();

 private:
  void Drain();
  void Discard();

  std::string target_;
  Temporary temporaryKind_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  TextWriter text_{nullptr};  // writes to file_ once open
  bool failed_ = false;
  mode_t mode_ = 0;
};

}  // namespace korvanel

// The one way the program replaces a file it writes (the project save and every export): the new
// file is written beside its target under a temporary name and renamed over the target only
// after every write, the flush, the sync and the close succeeded, so a failed write leaves no
// partial file and the previous file stays as it was. Through a symbolic link the file it points
// to is replaced; the old file's mode and, where allowed, its owner are kept; a file that may not
// be written is not replaced. Writes are buffered and the first failure sticks; text goes out
// exactly as given (line ends are the caller's "\r\n"), numbers in the "C" locale's forms. The
// temporary names its writer (writer_process.h); those of killed writers beside the target are
// removed when the next file is written there. An export of several files replaces them through
// a ReplacingFileGroup, together or not at all.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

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

  // Flushes, syncs (a group's file: starts the writing, which its Commit waits for) and closes the
  // temporary, which then takes no more text; false when any step or earlier write failed, in
  // which case the temporary file is removed. Once is enough: later calls give the same answer.
  bool Finish();

  // Finish, then the rename over the target; false when either failed, in which case the
  // temporary file is removed.
  bool Commit();

 private:
  friend class ReplacingFileGroup;

  // With `cleaned`, the folders whose orphaned temporaries are gone already: this file's is
  // looked at only when it is not among them, and then added.
  bool Open(std::vector<std::string>* cleaned);
  bool Sync();   // waits for a finished temporary to reach the disk, when Finish did not
  bool Place();  // the rename of a finished temporary
  void Drain();
  void Discard();

  std::string target_;
  Temporary temporaryKind_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  TextWriter text_{nullptr};  // writes to file_ once open
  bool failed_ = false;
  bool finished_ = false;
  bool complete_ = false;      // finished with every step done, not yet renamed or renamed
  bool syncAtCommit_ = false;  // a group's file: Finish starts the writing, Sync waits for it
  mode_t mode_ = 0;
};

// The files of one export (a VRML world and its textures, a mesh and its library), replaced
// together or not at all: every file is written to its temporary, and only when all of them are
// complete are they renamed, in one go, the file opened first (the one that names the others)
// last. A write that fails, a kill or running out of memory leave every previous file as it was;
// a rename that fails (the folder changed after Open) puts back the files renamed before it.
// What no program can prevent: a kill during the renames themselves, a fraction of a
// millisecond, or a failed rename on a file system without hard links, leaves the files renamed
// so far new.
class ReplacingFileGroup {
 public:
  ReplacingFileGroup() = default;
  ~ReplacingFileGroup() = default;  // removes the temporaries unless committed
  ReplacingFileGroup(const ReplacingFileGroup&) = delete;
  ReplacingFileGroup& operator=(const ReplacingFileGroup&) = delete;

  // A new file of the group, its temporary created beside `path` (ReplacingFile::Open); null,
  // leaving the group as it was, when it cannot be. The file stays valid as long as the group.
  // A file written in full may be finished at once (ReplacingFile::Finish), so that a group of
  // thousands holds only its open files' descriptors.
  ReplacingFile* Open(std::string path);

  // Whether a write to a file of the group failed already, so that Commit will.
  bool failed() const;

  // Finishes every file, then renames each over its target, the last opened first; false when
  // any write, step or rename failed, in which case every previous file is back in place and
  // every temporary is removed.
  bool Commit();

 private:
  std::deque<ReplacingFile> files_;
  std::vector<std::string> folders_;  // of the files' targets, each once
};

}  // namespace korvanel

#include "framework/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "framework/file_identity.h"
#include "framework/path_parts.h"
#include "framework/project_text.h"
#include "framework/save_temporary.h"
#include "framework/write_failure.h"
#include "framework/writer_process.h"

namespace korvanel {
namespace {

constexpr const char* kExportStem = ".korvanel-export-";

// Some file systems cannot sync; the data has still reached the system in full.
bool Synced(int result) {
  return result == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Makes the renames into `folder` ("" or ending in '/') durable; the files are complete either way.
void SyncFolder(const std::string& folder) {
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path, Temporary temporary)
    : target_(std::move(path)), temporaryKind_(temporary) {}

ReplacingFile::~ReplacingFile() {
  Discard();
}

bool ReplacingFile::Open() {
  return Open(nullptr);
}

bool ReplacingFile::Open(std::vector<std::string>* cleaned) {
  // Through a symbolic link the file it points to is replaced, not the link; a dangling link
  // makes the file where it points.
  struct stat status;
  if (lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    target_ = FileIdentity(target_);
  }
  const mode_t mask = umask(0);
  umask(mask);
  mode_ = 0666 & ~mask;
  const bool exists = stat(target_.c_str(), &status) == 0;
  if (exists) {
    // A folder, a device or a pipe would be replaced by a regular file, not written.
    if (!S_ISREG(status.st_mode)) {
      NoteWriteFailure(target_, "not a regular file");
      return false;
    }
    // The rename would replace a file that may not be written, as writing into it never could.
    if (access(target_.c_str(), W_OK) != 0) {
      NoteWriteFailure(target_, errno);
      return false;
    }
    mode_ = status.st_mode & 07777;
  }
  // What killed writers left beside the target goes first; a running writer's stays. A group
  // looks once per folder, not once per file.
  const std::string folder(FolderOf(target_));
  bool removeOrphans = true;
  if (cleaned != nullptr) {
    removeOrphans = std::find(cleaned->begin(), cleaned->end(), folder) == cleaned->end();
    if (removeOrphans) cleaned->push_back(folder);
  }
  if (temporaryKind_ == Temporary::kProjectSave) {
    if (removeOrphans) RemoveStaleSaveTemporaries(target_);
    temporary_ = SaveTemporaryTemplate(target_);
  } else {
    if (removeOrphans) RemoveOrphanedTemporaries(folder, kExportStem);
    temporary_ = WriterTemporaryTemplate(folder, kExportStem);
  }
  const int descriptor = mkstemp(temporary_.data());
  if (descriptor < 0) {
    NoteWriteFailure(target_, errno);
    temporary_.clear();
    return false;
  }
  if (fchmod(descriptor, mode_) != 0) {
    NoteWriteFailure(target_, errno);
    failed_ = true;
  }
  if (exists && fchown(descriptor, status.st_uid, status.st_gid) != 0) {
    // Only the owner may give the file away; a new owner is no reason to fail the write.
  }
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    NoteWriteFailure(target_, errno);
    close(descriptor);
    Discard();
    return false;
  }
  text_ = TextWriter(file_);
  return true;
}

void ReplacingFile::Put(std::string_view text) {
  text_.Put(text);
}

void ReplacingFile::PutFixed(double value) {
  text_.PutFixed(value);
}

void ReplacingFile::PutInt(long long value) {
  text_.PutInt(value);
}

std::FILE* ReplacingFile::Stream() {
  Drain();
  return file_;
}

void ReplacingFile::Failed() {
  if (!failed_) NoteWriteFailure(target_, errno);
  failed_ = true;
}

void ReplacingFile::Drain() {
  if (!text_.Flush() && !failed_) {
    NoteWriteFailure(target_, text_.error());
    failed_ = true;
  }
}

bool ReplacingFile::Finish() {
  if (finished_) return complete_;
  finished_ = true;
  if (file_ == nullptr) {
    Discard();
    return false;
  }
  Drain();
  text_ = TextWriter(nullptr);  // the stream closes below
  // Each step runs only after the ones before it succeeded, so errno is that step's.
  bool ok = !failed_;
  auto step = [&](bool done) {
    if (ok && !done) NoteWriteFailure(target_, errno);
    ok = ok && done;
  };
  if (ok) step(std::fflush(file_) == 0);
  if (ok && syncAtCommit_) {
    // The writing starts now, while the group's next files are made; Sync waits for it.
    sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
  } else if (ok) {
    step(Synced(fsync(fileno(file_))));
  }
  step(std::fclose(file_) == 0);
  file_ = nullptr;
  if (!ok) Discard();
  complete_ = ok;
  return ok;
}

bool ReplacingFile::Sync() {
  if (!Finish()) return false;
  if (!syncAtCommit_) return true;
  const int descriptor = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = descriptor >= 0 && Synced(fsync(descriptor));
  const int error = errno;
  if (descriptor >= 0) close(descriptor);
  if (synced) return true;
  NoteWriteFailure(target_, error);
  Discard();
  complete_ = false;
  return false;
}

bool ReplacingFile::Place() {
  if (!Finish()) return false;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    NoteWriteFailure(target_, errno);
    Discard();
    complete_ = false;
    return false;
  }
  temporary_.clear();
  return true;
}

bool ReplacingFile::Commit() {
  if (!Sync() || !Place()) return false;
  SyncFolder(std::string(FolderOf(target_)));
  return true;
}

void ReplacingFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

ReplacingFile* ReplacingFileGroup::Open(std::string path) {
  ReplacingFile& file = files_.emplace_back(std::move(path));
  // One file after another waiting for the disk would make an export of thousands of textures
  // several times slower.
  file.syncAtCommit_ = true;
  if (!file.Open(&folders_)) {
    files_.pop_back();
    return nullptr;
  }
  return &file;
}

bool ReplacingFileGroup::failed() const {
  return std::any_of(files_.begin(), files_.end(), [](const ReplacingFile& file) {
    return file.failed_ || (file.finished_ && !file.complete_);
  });
}

bool ReplacingFileGroup::Commit() {
  bool complete = true;
  for (ReplacingFile& file : files_) complete = file.Finish() && complete;
  for (auto file = files_.begin(); complete && file != files_.end(); ++file) {
    complete = file->Sync();
  }
  bool placed = complete;
  for (auto file = files_.rbegin(); placed && file != files_.rend(); ++file) placed = file->Place();
  if (placed) {
    for (const std::string& folder : folders_) SyncFolder(folder);
  }
  // What was not renamed goes with the files.
  files_.clear();
  return placed;
}

}  // namespace korvanel

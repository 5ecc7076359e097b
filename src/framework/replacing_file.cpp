#include "framework/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

ReplacingFile::ReplacingFile(std::string path, Temporary temporary)
    : target_(std::move(path)), temporaryKind_(temporary) {}

ReplacingFile::~ReplacingFile() {
  Discard();
}

bool ReplacingFile::Open() {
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
  // What killed writers left beside the target goes first; a running writer's stays.
  const std::string folder(FolderOf(target_));
  if (temporaryKind_ == Temporary::kProjectSave) {
    RemoveStaleSaveTemporaries(target_);
    temporary_ = SaveTemporaryTemplate(target_);
  } else {
    RemoveOrphanedTemporaries(folder, kExportStem);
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

bool ReplacingFile::Commit() {
  if (file_ == nullptr) return false;
  Drain();
  // Each step runs only after the ones before it succeeded, so errno is that step's.
  bool ok = !failed_;
  auto step = [&](bool done) {
    if (ok && !done) NoteWriteFailure(target_, errno);
    ok = ok && done;
  };
  if (ok) step(std::fflush(file_) == 0);
  // Some file systems cannot sync; the data has still reached the system in full.
  if (ok) step(fsync(fileno(file_)) == 0 || errno == EINVAL || errno == ENOTSUP);
  step(std::fclose(file_) == 0);
  file_ = nullptr;
  if (ok) step(std::rename(temporary_.c_str(), target_.c_str()) == 0);
  if (!ok) {
    Discard();
    return false;
  }
  temporary_.clear();
  // Makes the rename itself durable; the file is complete either way.
  const std::string folder(FolderOf(target_).empty() ? std::string(".")
                                                     : std::string(FolderOf(target_)));
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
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

}  // namespace korvanel

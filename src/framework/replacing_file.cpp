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

// A second name for the file at `target`, a temporary of this writer beside it (so that a killed
// writer's goes with the next write there); empty when the file system takes no link.
std::string LinkedBackup(const std::string& target) {
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  thread_local unsigned long long counter = 0;
  const std::string pattern = WriterTemporaryTemplate(std::string(FolderOf(target)), kExportStem);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = pattern;
    unsigned long long n = ++counter;
    for (std::size_t k = name.size() - 6; k < name.size(); ++k, n /= 62) name[k] = kDigits[n % 62];
    if (link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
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
  if (!complete) {
    files_.clear();
    return false;
  }
  // Every previous file keeps a second name until the whole set is in place. The renames then
  // only move names, the old data is freed after them, so the moment in which a kill could leave
  // the set mixed is as short as it can be (0.1 ms instead of 5 for a dozen textures); and a
  // rename that fails can put back the files renamed before it.
  std::vector<std::string> backups;
  std::vector<bool> existed;
  for (const ReplacingFile& file : files_) {
    struct stat status;
    existed.push_back(lstat(file.target_.c_str(), &status) == 0);
    backups.push_back(existed.back() ? LinkedBackup(file.target_) : std::string());
  }
  std::size_t placed = 0;  // counted from the last opened
  const std::size_t count = files_.size();
  while (placed < count && files_[count - 1 - placed].Place()) ++placed;
  const bool all = placed == count;
  for (std::size_t k = count - placed; !all && k < count; ++k) {
    const std::string& target = files_[k].target_;
    if (!backups[k].empty() && std::rename(backups[k].c_str(), target.c_str()) == 0) {
      backups[k].clear();
    } else if (!existed[k]) {
      unlink(target.c_str());
    }
  }
  for (const std::string& backup : backups) {
    if (!backup.empty()) unlink(backup.c_str());
  }
  if (all) {
    for (const std::string& folder : folders_) SyncFolder(folder);
  }
  // What was not renamed goes with the files.
  files_.clear();
  return all;
}

}  // namespace korvanel

#include "export/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "framework/out_of_memory.h"
#include "framework/prompts.h"
#include "framework/status_text.h"
#include "framework/write_failure.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// Room for any "%f": -DBL_MAX is 317 characters.
constexpr std::size_t kNumberRoom = 330;
constexpr std::size_t kListedFailures = 10;

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The file name without its extension, as the run-time's path splitting gives it.
std::string_view BaseNameOf(std::string_view path) {
  const std::string_view name = path.substr(FolderOf(path).size());
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

void AppendCounter(std::string& out, int counter) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  const std::ptrdiff_t length = end - digits;
  if (counter >= 0 && length < 4) out.append(static_cast<std::size_t>(4 - length), '0');
  out.append(digits, end);
}

}  // namespace

void AppendFixed6(std::string& out, double value) {
  char text[kNumberRoom];
  // to_chars prints like printf in the "C" locale, the sign of negative zero included.
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
  out.append(text, end);
}

ReplacingFile::ReplacingFile(std::string path) : target_(std::move(path)) {}

ReplacingFile::~ReplacingFile() {
  Discard();
}

bool ReplacingFile::Open() {
  // Through a symbolic link the file it points to is replaced, not the link.
  struct stat status;
  if (lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* real = realpath(target_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  const mode_t mask = umask(0);
  umask(mask);
  mode_ = 0666 & ~mask;
  if (stat(target_.c_str(), &status) == 0) {
    // A folder, a device or a pipe is nothing an export may replace.
    if (!S_ISREG(status.st_mode)) {
      NoteWriteFailure(target_, "not a regular file");
      return false;
    }
    // The rename would replace a write-protected file, as writing into it never could; the
    // project save refuses the same way.
    if (access(target_.c_str(), W_OK) != 0) {
      NoteWriteFailure(target_, errno);
      return false;
    }
    mode_ = status.st_mode & 07777;
  }
  temporary_ = std::string(FolderOf(target_)) + ".korvanel-export-XXXXXX";
  const int descriptor = mkstemp(temporary_.data());
  if (descriptor < 0) {
    NoteWriteFailure(target_, errno);
    temporary_.clear();
    return false;
  }
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    NoteWriteFailure(target_, errno);
    close(descriptor);
    Discard();
    return false;
  }
  failed_ = fchmod(descriptor, mode_) != 0;
  buffer_.reserve(kBufferSize + kNumberRoom);
  return true;
}

void ReplacingFile::Put(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kBufferSize) Drain();
}

void ReplacingFile::PutFixed(double value) {
  AppendFixed6(buffer_, value);
  if (buffer_.size() >= kBufferSize) Drain();
}

void ReplacingFile::PutInt(long long value) {
  char text[24];
  buffer_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  if (buffer_.size() >= kBufferSize) Drain();
}

void ReplacingFile::Drain() {
  if (file_ != nullptr && !failed_ && !buffer_.empty()) {
    failed_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size();
    if (failed_) NoteWriteFailure(target_, errno);
  }
  buffer_.clear();
}

bool ReplacingFile::Commit() {
  if (file_ == nullptr) return false;
  Drain();
  bool ok = !failed_ && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  if (!ok && !failed_) NoteWriteFailure(target_, errno);
  const bool closed = std::fclose(file_) == 0;
  if (ok && !closed) NoteWriteFailure(target_, errno);
  ok = ok && closed;
  file_ = nullptr;
  if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    NoteWriteFailure(target_, errno);
    ok = false;
  }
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

void TextureFiles::Write(const RasterImage& texture, const std::string& path, int quality) {
  struct stat status;
  const bool existed = lstat(path.c_str(), &status) == 0;
  if (!texture.SaveJpegToPath(path, quality)) {
    failures_.push_back(path);
    return;
  }
  ++written_;
  if (!existed) created_.push_back(path);
}

void SayExported(const CKorvanelDoc& doc, const std::string& path,
                 std::initializer_list<std::pair<int, const char*>> counts) {
  const std::size_t slash = path.find_last_of('/');
  std::string text = "Exported " + (slash == std::string::npos ? path : path.substr(slash + 1));
  const char* separator = ": ";
  for (const auto& [count, noun] : counts) {
    text.append(separator).append(std::to_string(count)).append(" ").append(noun);
    if (count != 1) text += 's';
    separator = ", ";
  }
  doc.services().status.SetStatusText(text);
}

std::string SuggestedExportName(const CKorvanelDoc& doc, const std::string& extension) {
  const std::string project = doc.GetPathName();
  if (project.empty()) return "*" + extension;
  const std::size_t slash = project.find_last_of('/');
  const std::size_t dot = project.find_last_of('.');
  const std::size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? dot
                               : project.size();
  return project.substr(0, stem) + extension;
}

void TextureFiles::RemoveCreated() {
  for (const std::string& path : created_) unlink(path.c_str());
  created_.clear();
}

std::string NumberedTexturePath(std::string_view path, int counter) {
  std::string result(FolderOf(path));
  result.append(BaseNameOf(path));
  AppendCounter(result, counter);
  result.append(".jpg");
  return result;
}

std::string NumberedTextureName(std::string_view path, int counter) {
  std::string result(BaseNameOf(path));
  AppendCounter(result, counter);
  result.append(".jpg");
  return result;
}

std::string TextureFailureMessage(const std::vector<std::string>& paths) {
  std::string text = "These texture files could not be written:";
  for (std::size_t i = 0; i < paths.size() && i < kListedFailures; ++i) {
    text.append("\n").append(paths[i]);
  }
  if (paths.size() > kListedFailures) {
    text.append("\n(and ");
    text.append(std::to_string(paths.size() - kListedFailures));
    text.append(" more)");
  }
  return text;
}

ExportStatus ExportThroughDialog(Prompts& prompts, const char* title, const char* typeName,
                                 const char* extension,
                                 const std::function<ExportStatus(const std::string&)>& write,
                                 const std::string& suggested) {
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] {
    const std::string ext = extension;
    FileDialogRequest request;
    request.title = title;
    request.filter = std::string(typeName) + " (*" + ext + ")|*" + ext + "||";
    request.initialName = suggested.empty() ? "*" + ext : suggested;
    request.defaultExtension = ext;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    const std::optional<std::string> path = prompts.SaveFile(request);
    status = path ? write(*path) : ExportStatus::kCancelled;
  });
  return status;
}

ExportStatus GuardedExport(Prompts& prompts, const std::function<ExportStatus()>& write) {
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] { status = write(); });
  return status;
}

bool HasCalculatedModel(const CKorvanelDoc& doc) {
  for (const CameraRecord& camera : doc.cameras)
    if (camera.IsSolved()) return true;
  for (int p = 1; p <= MAX_POINT_NUMBER; ++p)
    if (doc.IsWorldPointSet(p)) return true;
  return false;
}

std::optional<ExportStatus> RefuseWithoutModel(const CKorvanelDoc& doc) {
  if (HasCalculatedModel(doc)) return std::nullopt;
  doc.prompts().Message(kNoModelToExportMessage);
  return ExportStatus::kFailed;
}

ExportStatus ReportExport(Prompts& prompts, bool committed,
                          const std::vector<std::string>& textureFailures) {
  if (!committed) {
    prompts.Message(kUnableToOpenFileMessage);
    return ExportStatus::kFailed;
  }
  if (!textureFailures.empty()) {
    prompts.Message(TextureFailureMessage(textureFailures));
    return ExportStatus::kFailed;
  }
  return ExportStatus::kDone;
}

}  // namespace korvanel

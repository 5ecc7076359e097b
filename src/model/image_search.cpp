// The search for the photographs a project names when it is opened: at their stored paths,
// beside the project file (as named, and as it really is when the name is a link), in the folders
// the batch tool or the user gave, and by asking the user to locate one.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/file_identity.h"
#include "framework/file_open.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/window_host.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// fopen also "opens" directories (and devices and pipes would block or never end): only regular
// files count as found. `elsewise`, when given and still empty, then says what the first path
// that exists but holds no file was: "/p/a.jpg is a folder, not a photograph file".
FilePtr OpenRegularFile(const std::string& path, std::string* elsewise = nullptr) {
  OpenFailure failure;
  FilePtr file(OpenRegularFileForReading(path, &failure));
  if (!file && failure.Elsewise() && elsewise != nullptr && elsewise->empty())
    *elsewise = path + " is " + failure.Reason() + ", not a photograph file";
  return file;
}

// The folders beside the project file: where its name says it is, and where the file really is
// when that name is a symbolic link (empty when it is the same folder).
struct ProjectFolders {
  explicit ProjectFolders(const std::string& projectPath) {
    const PathParts parts = SplitPath(projectPath);
    named.append(parts.drive).append(parts.directory);
    const std::string identity = FileIdentity(projectPath);
    const std::string folder(FolderOf(identity));
    if (folder != named && folder != FolderOf(AbsolutePath(projectPath))) real = folder;
  }
  // Whether `path` lies in one of them: a photograph found there has not moved.
  bool Hold(const std::string& path) const {
    const std::string_view directory = SplitPath(path).directory;
    return directory == SplitPath(named).directory || (!real.empty() && directory == real);
  }

  std::string named;  // drive and directory, as in the name given
  std::string real;
};

// The places where a photograph of the project is looked for, in order: its stored path, the
// same without the drive, and its file name beside the project file, as named and as it is.
// Each place tried goes to `looked` (when given) once.
void Looked(std::vector<std::string>* looked, const std::string& path) {
  if (looked != nullptr && std::find(looked->begin(), looked->end(), path) == looked->end())
    looked->push_back(path);
}

FilePtr FindPhotograph(const std::string& stored, const ProjectFolders& project, std::string& found,
                       std::string& elsewise, std::vector<std::string>* looked = nullptr) {
  const PathParts parts = SplitPath(stored);
  std::string candidates[4];
  candidates[0] = stored;
  if (!parts.drive.empty()) candidates[1] = stored.substr(parts.drive.size());
  // Without a file name that would be the project's folder itself.
  if (!parts.name.empty() || !parts.extension.empty()) {
    candidates[2] = project.named + std::string(parts.FileName());
    if (!project.real.empty()) candidates[3] = project.real + std::string(parts.FileName());
  }
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    Looked(looked, candidate);
    if (FilePtr file = OpenRegularFile(candidate, &elsewise)) {
      found = candidate;
      return file;
    }
  }
  return nullptr;
}

// The photograph by its file name in one of the folders; the folders of photographs the user
// located come first.
FilePtr FindElsewhere(const std::string& stored, const std::vector<std::string>& folders,
                      std::string& found, std::string& elsewise,
                      std::vector<std::string>* looked = nullptr) {
  const PathParts parts = SplitPath(stored);
  if (parts.name.empty() && parts.extension.empty()) return nullptr;
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate.append(parts.name).append(parts.extension);
    Looked(looked, candidate);
    if (FilePtr file = OpenRegularFile(candidate, &elsewise)) {
      found = candidate;
      return file;
    }
  }
  return nullptr;
}

}  // namespace

bool CKorvanelDoc::LocatePhotograph(const std::string& stored, const std::string& elsewise,
                                    std::vector<std::string>& folders, std::string& chosen,
                                    const std::vector<std::string>& looked) {
  MessageRequest question;
  question.text = elsewise.empty() ? "Cannot find " + stored : elsewise;
  if (elsewise.empty() && !looked.empty()) {
    question.text += "\n\nLooked for it at:";
    for (const std::string& place : looked) question.text.append("\n").append(place);
  }
  question.buttons = MessageButtons::LocateCancel;
  question.icon = MessageIcon::Warning;
  // Unanswered (a script, a closed dialog) it stays the refusal it always was.
  question.defaultButton = MessageResult::Cancel;
  if (prompts().ShowMessage(question) != MessageResult::Ok) return false;
  const PathParts parts = SplitPath(stored);
  FileDialogRequest request;
  const std::string name = std::string(parts.name).append(parts.extension);
  request.title = "Locate " + name;
  request.filter = "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||";
  request.initialName = name;
  request.hideReadOnly = true;
  const std::optional<std::vector<std::string>> paths = prompts().OpenFiles(request);
  if (!paths || paths->empty()) return false;
  chosen = paths->front();
  const PathParts where = SplitPath(chosen);
  folders.insert(folders.begin(), std::string(where.drive).append(where.directory));
  return true;
}

bool CKorvanelDoc::LoadProjectImages(const std::string& projectPath) {
  const ProjectFolders project(projectPath);
  std::vector<std::string> folders = photographFolders;
  bool sizeFailure = false;
  int loading = -1;  // slot whose raster is not complete yet
  try {
    // A project whose photographs cannot fit the budget is refused before any is loaded.
    // Counted: those found without asking, up to the first that is not or cannot be read.
    std::vector<PictureMemory> needed;
    for (int i = 0; i < imageCount; ++i) {
      std::string found, elsewise;
      FilePtr file = FindPhotograph(imagePaths[i], project, found, elsewise);
      if (!file) file = FindElsewhere(imagePaths[i], folders, found, elsewise);
      const std::optional<PictureMemory> picture =
          file ? ProbePictureMemory(file.get()) : std::nullopt;
      if (!picture) break;
      needed.push_back(*picture);
    }
    rasterBudget.CheckFits(needed);
    for (int i = 0; i < imageCount; ++i) {
      loading = i;
      images[i] = std::make_unique<RasterImage>(10, 10, &rasterBudget);
      std::string found;
      std::string elsewise;  // a place that held something other than a photograph file
      std::vector<std::string> looked;
      FilePtr file = FindPhotograph(imagePaths[i], project, found, elsewise, &looked);
      bool moved = false;  // found where the project did not say
      if (!file) file = FindElsewhere(imagePaths[i], folders, found, elsewise, &looked);
      if (!file && LocatePhotograph(imagePaths[i], elsewise, folders, found, looked)) {
        elsewise.clear();
        file = OpenRegularFile(found, &elsewise);
        if (!file) prompts().Message(elsewise.empty() ? "Cannot find " + found : elsewise);
      }
      moved = file != nullptr && found != imagePaths[i] && !project.Hold(found);
      if (!file) {
        images[i].reset();
        return false;
      }
      if (moved) SetModifiedFlag();
      std::string reason;
      const bool read = images[i]->LoadFromFile(file.get(), &reason);
      file.reset();
      if (!read) {
        images[i].reset();
        prompts().Message("Error while loading " + imagePaths[i] + ": " + reason);
        return false;
      }
      loading = -1;
      if (i >= 1 && !SameSizeRule(images[i]->width(), images[i]->height(), images[0]->width(),
                                  images[0]->height())) {
        images[i].reset();
        sizeFailure = true;
        continue;
      }
      imagePaths[i] = std::move(found);
      // The window opened with the project shows photograph 1.
      if (i >= 1 && !services().windows.OpenWindow(*this, ViewKind::Image)) {
        prompts().Message(kNoWindowMessage);
      }
    }
  } catch (const std::bad_alloc&) {
    if (loading >= 0) images[loading].reset();
    prompts().Message(kOutOfMemoryMessage);
    return false;
  }
  if (sizeFailure) {
    prompts().Message(kDifferentSizesMessage);
    for (int i = imageCount; i >= 1; --i) {
      if (!images[i - 1]) RemoveImage(i);
    }
  }
  return true;
}

}  // namespace korvanel

// The application's side of the project life (model/projects.h): the file dialogs of Open and
// Save As, the questions when a window closes (removing a photograph, saving a modified project)
// and when the program quits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/services.h"
#include "model/projects.h"

namespace korvanel {

class CChildFrame;
class CKorvanelDoc;
class QtWindowHost;

inline constexpr const char* kRemoveImageQuestion =
    "Removing an image cannot be undone, are you sure?";
inline constexpr const char* kRemoveImageCaption = "Remove Image";
inline constexpr const char* kProjectFilter = "Korvanel Files (*.kpf)|*.kpf||";

class ProjectManager {
 public:
  ProjectManager(const Services& services, QtWindowHost& windows);
  ProjectManager(const ProjectManager&) = delete;
  ProjectManager& operator=(const ProjectManager&) = delete;

  // File > New: the Add Images dialog at once; null when no photograph was added.
  CKorvanelDoc* NewProject() { return projects_.NewProject(); }
  // Opens the project file, or activates the project when it is open already; null on failure.
  CKorvanelDoc* OpenProject(const std::string& path) { return projects_.OpenProject(path); }
  // The File > Open dialog, then OpenProject.
  CKorvanelDoc* OpenProjectWithDialog();

  // Save asks for a name when the project has no file of its own or is read-only.
  bool Save(CKorvanelDoc& doc);
  bool SaveAs(CKorvanelDoc& doc);
  // "Save changes to ...?" for a modified project; false when the user cancels (or saving fails).
  bool SaveModified(CKorvanelDoc& doc);
  // File > Close and the project's last window: the save question, then every window goes and
  // no photograph is removed. False when the user kept the project.
  bool CloseProject(CKorvanelDoc& doc);
  // Quitting: asks about every modified project, then closes them all, stopping their
  // calculations. False when the user cancelled; nothing is closed then.
  bool CloseAllProjects();

  // The close box of a document window.
  void RequestCloseFrame(CChildFrame& frame);

  CKorvanelDoc* FindOpenProject(const std::string& path) const {
    return projects_.FindOpenProject(path);
  }
  std::vector<CKorvanelDoc*> Projects() const { return projects_.All(); }
  std::size_t PendingReleases() const { return projects_.PendingReleases(); }

 private:
  Services services_;
  QtWindowHost& windows_;
  korvanel::Projects projects_;
};

}  // namespace korvanel

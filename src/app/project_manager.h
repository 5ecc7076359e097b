// The open projects and their life: File > New and Open make a project with the window of its
// first photograph and abandon it when its hook fails; Save, Save As and Close; the questions when
// a window closes (removing a photograph, saving a modified project); and quitting.
//
// A project closed while its calculation is still on the stack (the calculation pumps events, so
// the user can close it meanwhile) loses its windows at once but is destroyed only after the
// Calculate command has returned, through the document's afterCalculation hook.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/services.h"

class QObject;

namespace korvanel {

class CChildFrame;
class CKorvanelDoc;
class QtWindowHost;

inline constexpr const char* kRemoveImageQuestion =
    "Removing an image cannot be undone, are you sure?";
inline constexpr const char* kRemoveImageCaption = "Remove Image";
inline constexpr const char* kOpenReadOnlyQuestion =
    "Open it read-only? Saving will then ask for another name.";
inline constexpr const char* kReadOnlyTitleSuffix = " (read-only)";
inline constexpr const char* kProjectFilter = "Korvanel Files (*.kpf)|*.kpf||";

class ProjectManager {
 public:
  ProjectManager(const Services& services, QtWindowHost& windows);
  ~ProjectManager();
  ProjectManager(const ProjectManager&) = delete;
  ProjectManager& operator=(const ProjectManager&) = delete;

  // File > New: the Add Images dialog at once; null when no photograph was added.
  CKorvanelDoc* NewProject();
  // Opens the project file, or activates the project when it is open already; null on failure.
  CKorvanelDoc* OpenProject(const std::string& path);
  // The File > Open dialog, then OpenProject.
  CKorvanelDoc* OpenProjectWithDialog();

  bool Save(CKorvanelDoc& doc);
  bool SaveAs(CKorvanelDoc& doc);
  // "Save changes to ...?" for a modified project; false when the user cancels (or saving fails).
  bool SaveModified(CKorvanelDoc& doc);
  // File > Close and the project's last window: the save question, then every window goes and
  // no photograph is removed. False when the user kept the project.
  bool CloseProject(CKorvanelDoc& doc);
  // Quitting: stops running calculations, asks about every modified project, then closes them
  // all. False when the user cancelled; nothing is closed then.
  bool CloseAllProjects();

  // The close box of a document window.
  void RequestCloseFrame(CChildFrame& frame);

  CKorvanelDoc* FindOpenProject(const std::string& path) const;
  std::vector<CKorvanelDoc*> Projects() const;
  // Projects whose windows are gone but whose calculation has not returned yet.
  std::size_t PendingReleases() const { return closing_.size(); }

 private:
  // A document titled `title` with the window of its first photograph; null after a message.
  std::unique_ptr<CKorvanelDoc> Create(const std::string& title);
  // Closes every window of the project without a question and lets it go.
  void Release(CKorvanelDoc& doc);
  void Destroy(CKorvanelDoc* doc);

  Services services_;
  QtWindowHost& windows_;
  std::vector<std::unique_ptr<CKorvanelDoc>> projects_;
  std::vector<std::unique_ptr<CKorvanelDoc>> closing_;
  // Pending deferred releases die with the manager.
  std::unique_ptr<QObject> releaseContext_;
};

}  // namespace korvanel

// The headless stand-in for the application's document template, used by the batch tool and the
// tests: it makes a project document with the window that shows its first photograph, runs the
// new or open hook, and abandons the project, closing its windows, when the hook fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/services.h"
#include "model/korvanel_doc.h"

namespace korvanel {

class HeadlessWindowHost;

class HeadlessDocumentTemplate {
 public:
  // `windows` is the window host of `services`; it owns the views of the projects made here.
  HeadlessDocumentTemplate(const Services& services, HeadlessWindowHost& windows);

  // File > New: the Add Images dialog at once; nullptr when no photograph was added. `refused`,
  // when given, gets the photographs that were not added, each with why (also when none was).
  std::unique_ptr<CKorvanelDoc> NewProject(std::vector<RefusedPhotograph>* refused = nullptr);
  // File > Open; nullptr after the failure's message.
  std::unique_ptr<CKorvanelDoc> OpenProject(const std::string& path);
  // Save and Save As: writes the project file; on success the path becomes the project's and
  // the window titles follow it.
  bool SaveProject(CKorvanelDoc& doc, const std::string& path);
  // Closes every window of the project, removing no photograph, and releases the project.
  void CloseProject(std::unique_ptr<CKorvanelDoc> doc);

  // Where the projects opened here look for photographs missing from their stored paths.
  std::vector<std::string> photographFolders;

 private:
  // The document and its first image window; nullptr after a message.
  std::unique_ptr<CKorvanelDoc> Create();
  void CloseWindows(CKorvanelDoc& doc);

  Services services_;
  HeadlessWindowHost& windows_;
};

}  // namespace korvanel

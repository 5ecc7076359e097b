// The document's open and save hooks, which the project life (projects.h) calls: the project file
// (project_file.h) read into the document with its photographs (image_search.cpp), or written
// without ever losing the previous one.
#include <string>

#include "framework/out_of_memory.h"
#include "framework/save_temporary.h"
#include "framework/window_host.h"
#include "model/korvanel_doc.h"
#include "model/project_file.h"

namespace korvanel {

bool CKorvanelDoc::OnSaveDocument(const std::string& path) {
  bool saved = false;
  const bool enoughMemory =
      GuardOutOfMemory(prompts(), [&] { saved = WriteProjectFile(*this, path); });
  if (!enoughMemory) return false;
  if (!saved) {
    prompts().Message("Error while opening output file");
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CKorvanelDoc::OnOpenDocument(const std::string& path) {
  bool loaded = false;
  GuardOutOfMemory(prompts(), [&] {
    const ProjectFileRead read = ReadProjectFile(*this, path);
    if (read == ProjectFileRead::kCannotOpen) {
      prompts().Message("Error opening input file " + path);
      return;
    }
    SetPathName(path);
    // What killed saves left beside the project is of no use to anyone.
    RemoveStaleSaveTemporaries(path);
    if (read == ProjectFileRead::kNotAProject) {
      prompts().Message("Not a valid Korvanel file");
      return;
    }
    loaded = LoadProjectImages(path);
    services().windows.TileWindows();
    FitImageViews();
    // Fitting retitles the windows through the views' zoom; headless it changes nothing.
    RefreshTitles();
  });
  return loaded;
}

}  // namespace korvanel

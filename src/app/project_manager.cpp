/*
 * Puts the file dialogs and questions in front of Projects, which does the actual opening, saving
 * and closing. A close runs through SaveModified to Save and, for a project that cannot be saved
 * in place, on to SaveAs; a false from any of these travels back up and keeps the project open.
 * RequestCloseFrame decides whether a close box ends the project, removes a photograph or merely
 * drops a window.
 */
#include "app/project_manager.h"

#include <QString>

#include "app/child_frame.h"
#include "app/qt_window_host.h"
#include "framework/out_of_memory.h"
#include "framework/prompts.h"
#include "model/image_view_base.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

FileDialogRequest ProjectDialog(const char* title) {
  FileDialogRequest request;
  request.title = title;
  request.filter = kProjectFilter;
  request.defaultExtension = ".kpf";
  request.hideReadOnly = true;
  return request;
}

}  // namespace

ProjectManager::ProjectManager(const Services& services, QtWindowHost& windows)
    : services_(services), windows_(windows), projects_(services) {}

CKorvanelDoc* ProjectManager::OpenProjectWithDialog() {
  const std::optional<std::vector<std::string>> paths =
      services_.prompts.OpenFiles(ProjectDialog("Open"));
  if (!paths || paths->empty()) return nullptr;
  return OpenProject(paths->front());
}

bool ProjectManager::Save(CKorvanelDoc& doc) {
  // The qualified name is needed because inside this class plain Projects means the member
  // function.
  if (!korvanel::Projects::CanSave(doc)) return SaveAs(doc);
  return projects_.Save(doc);
}

bool ProjectManager::SaveAs(CKorvanelDoc& doc) {
  FileDialogRequest request = ProjectDialog("Save As");
  request.overwritePrompt = true;
  request.initialName = doc.GetPathName();
  if (request.initialName.empty()) {
    request.initialName = doc.GetTitle();
    // A project without a file offers its title: "Bridge" becomes "Bridge.kpf", while "Bridge.kpf"
    // stays as it is.
    if (!QString::fromStdString(request.initialName).endsWith(QStringLiteral(".kpf"))) {
      request.initialName += ".kpf";
    }
  }
  const std::optional<std::string> path = services_.prompts.SaveFile(request);
  if (!path) return false;
  return projects_.SaveAs(doc, *path);
}

bool ProjectManager::SaveModified(CKorvanelDoc& doc) {
  if (!doc.IsModified()) return true;
  MessageRequest question;
  question.text = "Save changes to " + doc.GetTitle() + "?";
  question.buttons = MessageButtons::YesNoCancel;
  question.icon = MessageIcon::Warning;
  switch (services_.prompts.ShowMessage(question)) {
    case MessageResult::Yes:
      // Yes counts as consent only when the save succeeds, so cancelling the Save As dialog also
      // keeps the project open.
      return Save(doc);
    case MessageResult::No:
      return true;
    default:
      return false;
  }
}

bool ProjectManager::CloseProject(CKorvanelDoc& doc) {
  if (!SaveModified(doc)) return false;
  projects_.CloseProject(doc);
  return true;
}

bool ProjectManager::CloseAllProjects() {
  // The save questions first: a cancelled quit leaves every calculation running.
  for (CKorvanelDoc* doc : Projects()) {
    // A Yes saves at once, and a Cancel at a later project does not take that save back.
    if (!SaveModified(*doc)) return false;
  }
  projects_.CloseAll();
  return true;
}

void ProjectManager::RequestCloseFrame(CChildFrame& frame) {
  View* view = frame.view();
  auto* doc = view != nullptr ? dynamic_cast<CKorvanelDoc*>(view->GetDocument()) : nullptr;
  // A window without a view, or with another kind of document, has nothing to ask about.
  if (doc == nullptr) {
    windows_.DestroyFrame(frame);
    return;
  }
  GuardOutOfMemory(services_.prompts, [&] {
    // The last window of a project closes the project; it removes no photograph.
    if (doc->GetViews().size() <= 1) {
      CloseProject(*doc);
      return;
    }
    auto* imageView = dynamic_cast<ImageViewBase*>(view);
    // A table or 3D viewer that is not the last window goes without a question, since no data goes
    // with it.
    if (imageView == nullptr) {
      windows_.DestroyFrame(frame);
      return;
    }
    // The running calculation reads the photographs between its steps.
    if (doc->CalculationOnStack()) return;
    MessageRequest question;
    question.text = kRemoveImageQuestion;
    question.caption = kRemoveImageCaption;
    question.buttons = MessageButtons::OkCancel;
    question.icon = MessageIcon::Warning;
    // With Cancel as the default, a hasty Enter removes nothing.
    question.defaultButton = MessageResult::Cancel;
    if (services_.prompts.ShowMessage(question) != MessageResult::Ok) return;
    // The photograph's number is read from the view, so the removal comes before the frame is
    // destroyed. The refresh comes last and reaches only the windows that remain.
    doc->RemoveImage(imageView->imageNumber);
    windows_.DestroyFrame(frame);
    // The remaining windows were renumbered and show other photographs now.
    doc->UpdateAllViews(nullptr);
  });
}

}  // namespace korvanel

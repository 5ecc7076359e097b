/*
 * Creates, opens, saves and closes projects without the application's user interface. Creating and
 * opening share one path: a document is allocated, given an image window and then passed to its
 * new or open hook. When the hook fails, the windows are closed while the document still exists,
 * and the caller gets nullptr. Messages go through the prompts of the services.
 */
#include "model/document_lifecycle.h"

#include <vector>

#include "framework/out_of_memory.h"
#include "framework/prompts.h"
#include "framework/window_host.h"

namespace korvanel {

HeadlessDocumentTemplate::HeadlessDocumentTemplate(const Services& services,
                                                   HeadlessWindowHost& windows)
    : services_(services), windows_(windows) {}

std::unique_ptr<CKorvanelDoc> HeadlessDocumentTemplate::Create() {
  std::unique_ptr<CKorvanelDoc> doc;
  // A document whose storage could not be had is never used.
  if (!GuardOutOfMemory(services_.prompts,
                        [&] { doc = std::make_unique<CKorvanelDoc>(services_); })) {
    return nullptr;
  }
  if (!windows_.OpenWindow(*doc, ViewKind::Image)) {
    services_.prompts.Message(CKorvanelDoc::kNoWindowMessage);
    return nullptr;
  }
  return doc;
}

std::unique_ptr<CKorvanelDoc> HeadlessDocumentTemplate::NewProject(
    std::vector<RefusedPhotograph>* refused) {
  std::unique_ptr<CKorvanelDoc> doc = Create();
  if (!doc) return nullptr;
  bool created = false;
  GuardOutOfMemory(services_.prompts, [&] { created = doc->OnNewDocument(); });
  // Taken before the outcome is looked at, because on failure the document and its list are
  // destroyed on return.
  if (refused != nullptr) *refused = std::move(doc->refusedPhotographs);
  if (created) return doc;
  CloseWindows(*doc);
  return nullptr;
}

std::unique_ptr<CKorvanelDoc> HeadlessDocumentTemplate::OpenProject(const std::string& path) {
  std::unique_ptr<CKorvanelDoc> doc = Create();
  if (!doc) return nullptr;
  // The folders must be in place before the open hook runs, since that hook loads the photographs.
  doc->photographFolders = photographFolders;
  if (doc->OnOpenDocument(path)) return doc;
  CloseWindows(*doc);
  return nullptr;
}

bool HeadlessDocumentTemplate::SaveProject(CKorvanelDoc& doc, const std::string& path) {
  if (!doc.OnSaveDocument(path)) return false;
  // The path changes only after a successful write, so a failed Save As leaves the project under
  // its old name.
  if (path != doc.GetPathName()) {
    doc.SetPathName(path);
    doc.RefreshTitles();
  }
  return true;
}

void HeadlessDocumentTemplate::CloseProject(std::unique_ptr<CKorvanelDoc> doc) {
  if (doc) CloseWindows(*doc);
}

void HeadlessDocumentTemplate::CloseWindows(CKorvanelDoc& doc) {
  // The loop runs over its own copy of the list, so closing a window cannot disturb it.
  const std::vector<View*> views = doc.GetViews();
  for (View* view : views) windows_.CloseWindow(view);
}

}  // namespace korvanel

#include "app/project_manager.h"

#include "framework/recent_files.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <algorithm>

#include "app/child_frame.h"
#include "app/qt_window_host.h"
#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "framework/project_lock.h"
#include "framework/prompts.h"
#include "model/image_view_base.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

QString ToQt(const std::string& path) {
  return QFile::decodeName(path.c_str());
}

std::string FromQt(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

std::string AbsolutePath(const std::string& path) {
  return FromQt(QFileInfo(ToQt(path)).absoluteFilePath());
}

// Two names of one file compare equal through links and "..".
std::string SameFileKey(const std::string& path) {
  const QFileInfo info(ToQt(path));
  const QString canonical = info.canonicalFilePath();
  return FromQt(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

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
    : services_(services), windows_(windows), releaseContext_(std::make_unique<QObject>()) {}

ProjectManager::~ProjectManager() {
  while (!projects_.empty()) Release(*projects_.back());
  for (auto& doc : closing_) doc->afterCalculation = nullptr;
  closing_.clear();
}

std::unique_ptr<CKorvanelDoc> ProjectManager::Create(const std::string& title) {
  std::unique_ptr<CKorvanelDoc> doc;
  // A document whose storage could not be had is never used.
  if (!GuardOutOfMemory(services_.prompts,
                        [&] { doc = std::make_unique<CKorvanelDoc>(services_); })) {
    return nullptr;
  }
  doc->SetTitle(title);
  if (!windows_.OpenWindow(*doc, ViewKind::Image)) {
    services_.prompts.Message(CKorvanelDoc::kNoWindowMessage);
    return nullptr;
  }
  return doc;
}

CKorvanelDoc* ProjectManager::NewProject() {
  std::unique_ptr<CKorvanelDoc> doc = Create("Untitled");
  if (!doc) return nullptr;
  bool created = false;
  GuardOutOfMemory(services_.prompts, [&] { created = doc->OnNewDocument(); });
  if (!created) {
    windows_.DestroyFramesOf(*doc);
    return nullptr;
  }
  projects_.push_back(std::move(doc));
  return projects_.back().get();
}

CKorvanelDoc* ProjectManager::OpenProject(const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  if (CKorvanelDoc* open = FindOpenProject(absolute)) {
    const std::vector<View*>& views = open->GetViews();
    if (!views.empty()) {
      if (CChildFrame* frame = windows_.FrameOf(views.front())) windows_.ActivateFrame(*frame);
    }
    return open;
  }
  // Another Korvanel writing the same file would replace this one's saves, or lose its own.
  ProjectLock lock;
  bool readOnly = false;
  if (lock.Acquire(absolute) == LockResult::kHeldByOther) {
    MessageRequest question;
    question.text = LockedMessage(absolute, lock.holder()) + ".\n\n" + kOpenReadOnlyQuestion;
    question.buttons = MessageButtons::OkCancel;
    question.icon = MessageIcon::Warning;
    if (services_.prompts.ShowMessage(question) != MessageResult::Ok) return nullptr;
    readOnly = true;
  }
  const std::string name = FromQt(QFileInfo(ToQt(absolute)).fileName());
  std::unique_ptr<CKorvanelDoc> doc = Create(name);
  if (!doc) return nullptr;
  // A file that does not open is no recent project, and must not push a good one off the list.
  std::vector<std::string> recent = services_.recentFiles.entries();
  bool opened = false;
  GuardOutOfMemory(services_.prompts, [&] { opened = doc->OnOpenDocument(absolute); });
  if (!opened) {
    windows_.DestroyFramesOf(*doc);
    std::erase(recent, absolute);
    services_.recentFiles.Set(std::move(recent));
    return nullptr;
  }
  doc->lock() = std::move(lock);
  if (readOnly) {
    doc->SetReadOnly(true);
    doc->SetTitle(name + kReadOnlyTitleSuffix);
    doc->RefreshTitles();
  }
  projects_.push_back(std::move(doc));
  return projects_.back().get();
}

CKorvanelDoc* ProjectManager::OpenProjectWithDialog() {
  const std::optional<std::vector<std::string>> paths =
      services_.prompts.OpenFiles(ProjectDialog("Open"));
  if (!paths || paths->empty()) return nullptr;
  return OpenProject(paths->front());
}

bool ProjectManager::Save(CKorvanelDoc& doc) {
  if (doc.GetPathName().empty() || doc.IsReadOnly()) return SaveAs(doc);
  return doc.OnSaveDocument(doc.GetPathName());
}

bool ProjectManager::SaveAs(CKorvanelDoc& doc) {
  FileDialogRequest request = ProjectDialog("Save As");
  request.overwritePrompt = true;
  request.initialName = doc.GetPathName();
  if (request.initialName.empty()) {
    request.initialName = doc.GetTitle();
    if (!QString::fromStdString(request.initialName).endsWith(QStringLiteral(".kpf"))) {
      request.initialName += ".kpf";
    }
  }
  const std::optional<std::string> path = services_.prompts.SaveFile(request);
  if (!path) return false;
  const std::string absolute = AbsolutePath(*path);
  // A new name needs its own lock; the project's own file keeps the one it has.
  const bool sameFile =
      doc.lock().held() && SameFileKey(absolute) == SameFileKey(doc.GetPathName());
  ProjectLock lock;
  if (!sameFile && lock.Acquire(absolute) == LockResult::kHeldByOther) {
    services_.prompts.Message(LockedMessage(absolute, lock.holder()) + ".", MessageButtons::Ok,
                              MessageIcon::Warning);
    return false;
  }
  if (!doc.OnSaveDocument(absolute)) return false;
  if (!sameFile) doc.lock() = std::move(lock);
  doc.SetReadOnly(false);
  doc.SetPathName(absolute);
  doc.RefreshTitles();
  return true;
}

bool ProjectManager::SaveModified(CKorvanelDoc& doc) {
  if (!doc.IsModified()) return true;
  MessageRequest question;
  question.text = "Save changes to " + doc.GetTitle() + "?";
  question.buttons = MessageButtons::YesNoCancel;
  question.icon = MessageIcon::Warning;
  switch (services_.prompts.ShowMessage(question)) {
    case MessageResult::Yes:
      return Save(doc);
    case MessageResult::No:
      return true;
    default:
      return false;
  }
}

bool ProjectManager::CloseProject(CKorvanelDoc& doc) {
  if (!SaveModified(doc)) return false;
  // A closed project's calculation would go on unseen, report to nobody and hold back Calculate
  // in every other project until it ended.
  if (doc.CalculationOnStack()) doc.OnCommand(cmd::kStopCalculation);
  Release(doc);
  return true;
}

bool ProjectManager::CloseAllProjects() {
  // The save questions first: a cancelled quit leaves every calculation running.
  for (CKorvanelDoc* doc : Projects()) {
    if (!SaveModified(*doc)) return false;
  }
  for (const auto& doc : projects_) {
    if (doc->CalculationOnStack()) doc->OnCommand(cmd::kStopCalculation);
  }
  while (!projects_.empty()) Release(*projects_.front());
  return true;
}

void ProjectManager::RequestCloseFrame(CChildFrame& frame) {
  View* view = frame.view();
  auto* doc = view != nullptr ? dynamic_cast<CKorvanelDoc*>(view->GetDocument()) : nullptr;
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
    question.defaultButton = MessageResult::Cancel;
    if (services_.prompts.ShowMessage(question) != MessageResult::Ok) return;
    doc->RemoveImage(imageView->imageNumber);
    windows_.DestroyFrame(frame);
    // The remaining windows were renumbered and show other photographs now.
    doc->UpdateAllViews(nullptr);
  });
}

CKorvanelDoc* ProjectManager::FindOpenProject(const std::string& path) const {
  const std::string key = SameFileKey(path);
  for (const auto& doc : projects_) {
    if (!doc->GetPathName().empty() && SameFileKey(doc->GetPathName()) == key) return doc.get();
  }
  return nullptr;
}

std::vector<CKorvanelDoc*> ProjectManager::Projects() const {
  std::vector<CKorvanelDoc*> docs;
  for (const auto& doc : projects_) docs.push_back(doc.get());
  return docs;
}

void ProjectManager::Release(CKorvanelDoc& doc) {
  const auto it = std::find_if(projects_.begin(), projects_.end(),
                               [&](const auto& owned) { return owned.get() == &doc; });
  if (it == projects_.end()) return;
  std::unique_ptr<CKorvanelDoc> owned = std::move(*it);
  projects_.erase(it);
  windows_.DestroyFramesOf(*owned);
  if (!owned->CalculationOnStack()) return;
  // The calculation still uses the document: it goes when the command has returned and control
  // is back in the event loop.
  CKorvanelDoc* raw = owned.get();
  closing_.push_back(std::move(owned));
  raw->afterCalculation = [this, raw] {
    QTimer::singleShot(0, releaseContext_.get(), [this, raw] { Destroy(raw); });
  };
}

void ProjectManager::Destroy(CKorvanelDoc* doc) {
  closing_.erase(std::remove_if(closing_.begin(), closing_.end(),
                                [doc](const auto& owned) { return owned.get() == doc; }),
                 closing_.end());
}

}  // namespace korvanel

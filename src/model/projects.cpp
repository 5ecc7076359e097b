/*
 * Keeps each open project as an entry of its document and its claim on the file it saves to.
 * Create makes the document; NewProject and OpenProject add it to open_ once its content has
 * loaded, so lookups do not meet a half-made one. Release takes the entry out again and either
 * lets it die at once or parks it in closing_ until the calculation has returned and a posted
 * Destroy removes it.
 */
#include "model/projects.h"

#include <algorithm>
#include <utility>

#include "framework/command_ids.h"
#include "framework/file_identity.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/prompts.h"
#include "framework/recent_files.h"
#include "framework/run_later.h"
#include "framework/window_host.h"
#include "model/korvanel_doc.h"

namespace korvanel {

Projects::Projects(const Services& services) : services_(services) {}

Projects::~Projects() {
  while (!open_.empty()) Release(*open_.back().doc);
  // The callback holds a pointer to this object, so it is taken away before the documents go.
  for (Entry& entry : closing_) entry.doc->afterCalculation = nullptr;
  closing_.clear();
}

std::unique_ptr<CKorvanelDoc> Projects::Create(const std::string& title, bool window) {
  std::unique_ptr<CKorvanelDoc> doc;
  // A document whose storage could not be had is never used.
  if (!GuardOutOfMemory(services_.prompts,
                        [&] { doc = std::make_unique<CKorvanelDoc>(services_); })) {
    return nullptr;
  }
  doc->SetTitle(title);
  if (window && !services_.windows.OpenWindow(*doc, ViewKind::Image)) {
    services_.prompts.Message(CKorvanelDoc::kNoWindowMessage);
    return nullptr;
  }
  return doc;
}

CKorvanelDoc* Projects::NewProject(std::vector<RefusedPhotograph>* refused) {
  // The first window opens with the first photograph, not empty behind the dialog.
  std::unique_ptr<CKorvanelDoc> doc = Create("Untitled", false);
  if (!doc) return nullptr;
  bool created = false;
  GuardOutOfMemory(services_.prompts, [&] { created = doc->OnNewDocument(); });
  // Handed over before the check below, because on failure the document, and its list with it, is
  // destroyed on return.
  if (refused != nullptr) *refused = std::move(doc->refusedPhotographs);
  if (!created) {
    services_.windows.CloseWindowsOf(*doc);
    return nullptr;
  }
  open_.push_back({std::move(doc), {}});
  return open_.back().doc.get();
}

CKorvanelDoc* Projects::OpenProject(const std::string& path, Access access) {
  const std::string absolute = AbsolutePath(path);
  if (CKorvanelDoc* open = FindOpenProject(absolute)) {
    services_.windows.ActivateWindowOf(*open);
    return open;
  }
  // Another Korvanel writing the same file would replace this one's saves, or lose its own.
  SaveClaim claim;
  bool readOnly = false;
  if (access == Access::kWrite) {
    LockHolder holder;
    if (std::optional<SaveClaim> claimed = Claim(absolute, holder)) {
      claim = std::move(*claimed);
    } else {
      MessageRequest question;
      question.text = LockedMessage(absolute, holder) + ".\n\n" + kOpenReadOnlyQuestion;
      question.buttons = MessageButtons::OkCancel;
      question.icon = MessageIcon::Warning;
      if (services_.prompts.ShowMessage(question) != MessageResult::Ok) return nullptr;
      readOnly = true;
    }
  }
  const std::string name(FileNameOf(absolute));
  std::unique_ptr<CKorvanelDoc> doc = Create(name);
  if (!doc) return nullptr;
  doc->photographFolders = photographFolders;
  // A file that does not open is no recent project, and must not push a good one off the list.
  std::vector<std::string> recent = services_.recentFiles.entries();
  bool opened = false;
  GuardOutOfMemory(services_.prompts, [&] { opened = doc->OnOpenDocument(absolute); });
  if (!opened) {
    services_.windows.CloseWindowsOf(*doc);
    // Puts back the copy made before the attempt, less this path. Removing the path from the
    // present list would not bring back an entry that opening had pushed off the end.
    std::erase(recent, absolute);
    services_.recentFiles.Set(std::move(recent));
    return nullptr;
  }
  if (readOnly) {
    doc->SetReadOnly(true);
    doc->SetTitle(name + kReadOnlyTitleSuffix);
    doc->RefreshTitles();
  }
  // The claim lives in the entry, so it lasts as long as the project is held here. For a read-only
  // project it is still empty, which makes SaveAs take a claim before it writes.
  open_.push_back({std::move(doc), std::move(claim)});
  return open_.back().doc.get();
}

std::optional<SaveClaim> Projects::Claim(const std::string& path, LockHolder& holder) {
  SaveClaim claim;
  claim.file = FileIdentity(path);
  // Only a lock held by another writer refuses. Where no lock could be made, the claim comes back
  // with its lock not held and the caller goes on.
  if (claim.lock.Acquire(claim.file) == LockResult::kHeldByOther) {
    holder = claim.lock.holder();
    return std::nullopt;
  }
  return claim;
}

// Replaces the claim the project had. For a document that is not in open_ the new claim is simply
// dropped.
void Projects::Adopt(CKorvanelDoc& doc, SaveClaim claim) {
  if (Entry* entry = Find(doc)) entry->claim = std::move(claim);
}

bool Projects::CanSave(const CKorvanelDoc& doc) {
  return !doc.GetPathName().empty() && !doc.IsReadOnly();
}

bool Projects::Save(CKorvanelDoc& doc) {
  return CanSave(doc) && doc.OnSaveDocument(doc.GetPathName());
}

bool Projects::SaveAs(CKorvanelDoc& doc, const std::string& path) {
  const std::string absolute = AbsolutePath(path);
  Entry* entry = Find(doc);
  // A new file needs its own lock; the project's own file keeps the one it has.
  const bool held =
      entry != nullptr && entry->claim.lock.held() && entry->claim.file == FileIdentity(absolute);
  std::optional<SaveClaim> claim;
  if (!held) {
    LockHolder holder;
    claim = Claim(absolute, holder);
    if (!claim) {
      services_.prompts.Message(LockedMessage(absolute, holder) + ".", MessageButtons::Ok,
                                MessageIcon::Warning);
      return false;
    }
  }
  // The old claim and path stay until the write has succeeded. Saving project A as B claims B,
  // writes it, and then replaces the claim on A; if the write fails, the project still belongs to
  // A and the claim on B ends with this call.
  if (!doc.OnSaveDocument(absolute)) return false;
  if (claim && entry != nullptr) entry->claim = std::move(*claim);
  doc.SetReadOnly(false);
  doc.SetPathName(absolute);
  doc.RefreshTitles();
  return true;
}

void Projects::CloseProject(CKorvanelDoc& doc) {
  // A closed project's calculation would go on unseen, report to nobody and hold back Calculate
  // in every other project until it ended.
  if (doc.CalculationOnStack()) doc.OnCommand(cmd::kStopCalculation);
  Release(doc);
}

void Projects::CloseAll() {
  // Stopping and releasing are separate loops because Release erases from open_, which would
  // invalidate the iteration here.
  for (const Entry& entry : open_) {
    if (entry.doc->CalculationOnStack()) entry.doc->OnCommand(cmd::kStopCalculation);
  }
  while (!open_.empty()) Release(*open_.front().doc);
}

// Compares file identities, not spellings, so another path to the same file finds the project too.
// Projects without a file yet are passed over.
CKorvanelDoc* Projects::FindOpenProject(const std::string& path) const {
  const std::string file = FileIdentity(path);
  for (const Entry& entry : open_) {
    const std::string& own = entry.doc->GetPathName();
    if (!own.empty() && FileIdentity(own) == file) return entry.doc.get();
  }
  return nullptr;
}

std::vector<CKorvanelDoc*> Projects::All() const {
  std::vector<CKorvanelDoc*> docs;
  for (const Entry& entry : open_) docs.push_back(entry.doc.get());
  return docs;
}

// The result points into the vector open_, so it is good only until an entry is added or erased.
Projects::Entry* Projects::Find(const CKorvanelDoc& doc) {
  const auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Entry& entry) { return entry.doc.get() == &doc; });
  return it == open_.end() ? nullptr : &*it;
}

void Projects::Release(CKorvanelDoc& doc) {
  const auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Entry& entry) { return entry.doc.get() == &doc; });
  if (it == open_.end()) return;
  // The entry leaves open_ before the windows close, so anything that runs meanwhile no longer
  // finds the project, and a second Release returns above. The local entry keeps `doc` alive until
  // this function ends; with no calculation on the stack the document is destroyed then, and the
  // caller's reference with it.
  Entry entry = std::move(*it);
  open_.erase(it);
  services_.windows.CloseWindowsOf(doc);
  if (!doc.CalculationOnStack()) return;
  // The calculation still uses the document: it goes when the command has returned, and in the
  // application when control is back in the event loop.
  closing_.push_back(std::move(entry));
  // The posted call may run after this object is gone, so it carries a weak pointer to alive_ and
  // touches `this` only while that still locks.
  doc.afterCalculation = [this, raw = &doc, alive = std::weak_ptr<bool>(alive_)] {
    services_.later.Post([this, raw, alive] {
      if (alive.lock()) Destroy(raw);
    });
  };
}

void Projects::Destroy(const CKorvanelDoc* doc) {
  std::erase_if(closing_, [doc](const Entry& entry) { return entry.doc.get() == doc; });
}

}  // namespace korvanel

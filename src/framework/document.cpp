/*
 * Keeps both ends of the link between a document and its views in step: the list and the view's
 * back pointer change together in AddView and RemoveView, and each destructor clears the other
 * side. Changes reach the views through UpdateAllViews. The open and save hooks here refuse unless
 * a concrete document overrides them.
 */
#include "framework/document.h"

#include <algorithm>

#include "framework/path_parts.h"
#include "framework/recent_files.h"

namespace korvanel {

View::~View() {
  if (document_ != nullptr) document_->RemoveView(this);
}

void View::SetFrameTitle(const std::string& title) {
  frameTitle_ = title;
  if (frame_ != nullptr) frame_->SetTitle(title);
}

Document::~Document() {
  // Cleared directly, since RemoveView would erase from the list being walked.
  for (View* view : views_) view->document_ = nullptr;
}

void Document::SetPathName(const std::string& path, bool addToRecentFiles) {
  pathName_ = path;
  title_ = FileNameOf(path);
  if (addToRecentFiles) services_.recentFiles.Add(path);
}

void Document::AddView(View* view) {
  if (view == nullptr || view->document_ == this) return;
  // Leaves its old document first, so the view is never in two lists.
  if (view->document_ != nullptr) view->document_->RemoveView(view);
  views_.push_back(view);
  view->document_ = this;
  OnChangedViewList();
}

void Document::RemoveView(View* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  // A view that belongs to another document keeps its link.
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
  OnChangedViewList();
}

void Document::UpdateAllViews(View* sender, long hint) {
  // A copy: a view's redraw must not invalidate the walk if the list changes meanwhile.
  const std::vector<View*> views = views_;
  for (View* view : views) {
    if (view != sender) view->OnUpdate(sender, hint);
  }
}

bool Document::OnNewDocument() {
  pathName_.clear();
  modified_ = false;
  return true;
}

bool Document::OnOpenDocument(const std::string&) {
  return false;
}

bool Document::OnSaveDocument(const std::string&) {
  return false;
}

}  // namespace korvanel

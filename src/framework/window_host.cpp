/*
 * Owns the headless views and keeps them in step with the documents' own lists. Opening stores a
 * view, attaches it, then updates it; every close path ends in CloseWindow. A document must
 * outlive its views here, since even the destructor detaches them.
 */
#include "framework/window_host.h"

#include <algorithm>

#include "framework/document.h"

namespace korvanel {

HeadlessWindowHost::~HeadlessWindowHost() {
  CloseAll();
}

bool HeadlessWindowHost::OpenWindow(Document& document, ViewKind kind) {
  if (failingOpens_ > 0) {
    --failingOpens_;
    return false;
  }
  std::unique_ptr<View> view = factory_ ? factory_(kind) : std::make_unique<View>(kind);
  if (!view) return false;
  View* raw = view.get();
  views_.push_back(std::move(view));
  document.AddView(raw);
  raw->OnInitialUpdate();
  return true;
}

void HeadlessWindowHost::CloseWindow(View* view) {
  auto it = std::find_if(views_.begin(), views_.end(),
                         [view](const std::unique_ptr<View>& v) { return v.get() == view; });
  if (it == views_.end()) return;
  // Out of views_ first, so that code run by RemoveView no longer finds it here; the view itself
  // lives until this function returns.
  std::unique_ptr<View> closing = std::move(*it);
  views_.erase(it);
  if (Document* document = closing->GetDocument()) document->RemoveView(closing.get());
}

void HeadlessWindowHost::CloseWindowsOf(Document& document) {
  // A copy, because each CloseWindow takes a view off the document's list.
  const std::vector<View*> views = document.GetViews();
  for (View* view : views) CloseWindow(view);
}

void HeadlessWindowHost::CloseAll() {
  while (!views_.empty()) CloseWindow(views_.back().get());
}

std::vector<View*> HeadlessWindowHost::views() const {
  std::vector<View*> result;
  for (const auto& v : views_) result.push_back(v.get());
  return result;
}

}  // namespace korvanel

/*
 * Detaches a dying view from its document and passes titles to an optional frame.
 */
#include "framework/view.h"

#include "framework/document.h"

namespace korvanel {

View::~View() {
  if (document_ != nullptr) document_->RemoveView(this);
}

void View::SetFrameTitle(const std::string& title) {
  frameTitle_ = title;
  if (frame_ != nullptr) frame_->SetTitle(title);
}

}  // namespace korvanel

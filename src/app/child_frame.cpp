/*
 * Ties a view to an MDI subwindow from construction on and turns a close request into a call of
 * the installed handler, which alone decides what happens.
 */
#include "app/child_frame.h"

#include <QCloseEvent>
#include <new>

#include "framework/document.h"

namespace korvanel {

CChildFrame::CChildFrame(View& view, QWidget& widget, QWidget* parent)
    : QMdiSubWindow(parent), view_(&view) {
  setWidget(&widget);
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(500, 300);
  view.SetFrame(this);
}

CChildFrame::~CChildFrame() {
  DetachView();
}

void CChildFrame::DetachView() {
  if (view_ == nullptr) return;
  view_->SetFrame(nullptr);
  if (Document* document = view_->GetDocument()) document->RemoveView(view_);
}

void CChildFrame::SetTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // Ignored first, so Qt does not close the window itself, even with no handler set or when the
  // handler throws.
  event->ignore();
  if (!closeHandler_) return;
  try {
    closeHandler_(*this);
  } catch (const std::bad_alloc&) {
    // The handler reports memory exhaustion itself; nothing may leave an event handler.
  }
}

}  // namespace korvanel

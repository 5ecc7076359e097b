#include "app/child_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <new>

#include "framework/document.h"

namespace korvanel {

CChildFrame::CChildFrame(View& view, QWidget& widget, QWidget* parent)
    : QMdiSubWindow(parent), view_(&view) {
  setWidget(&widget);
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(500, 300);
  view.SetFrame(this);
  // Closing has the main window's keys (Ctrl+W and Ctrl+F4 on every desktop); the system menu's
  // own, which differ between desktops, would make them ambiguous.
  if (QMenu* menu = systemMenu()) {
    for (QAction* action : menu->actions()) action->setShortcuts({});
  }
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
  title_ = title;
  ShowTitle();
}

void CChildFrame::SetProjectLabel(const QString& label) {
  if (label == projectLabel_) return;
  projectLabel_ = label;
  ShowTitle();
}

void CChildFrame::ShowTitle() {
  QString title = QString::fromStdString(title_);
  const Document* document = view_ != nullptr ? view_->GetDocument() : nullptr;
  if (!projectLabel_.isEmpty() && document != nullptr) {
    const QString project = QString::fromStdString(document->GetTitle());
    if (title.startsWith(project)) title = projectLabel_ + title.mid(project.size());
  }
  if (title != windowTitle()) setWindowTitle(title);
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

/*
 * Opens, arranges, labels and closes the document windows in the MDI area. OpenWindow runs the
 * factory registered for the view kind, wraps the result in a frame, puts it in the area and joins
 * the view to its document. No list of frames is kept here: Frames() reads the area anew each
 * time, and tiling, labelling, lookup and closing all start from it. A factory therefore has to be
 * registered before its kind can be opened, and the area has to outlive this object.
 */
#include "app/qt_window_host.h"

#include <limits>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <new>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/tile_layout.h"
#include "framework/document.h"
#include "model/image_view_base.h"

namespace korvanel {

QtWindowHost::QtWindowHost(QMdiArea& area) : area_(area) {}

QtWindowHost::~QtWindowHost() {
  // Frames() returns its own vector, so deleting a frame, which changes the area's list, does not
  // disturb the loop.
  for (CChildFrame* frame : Frames()) {
    frame->DetachView();
    delete frame;
  }
}

void QtWindowHost::SetViewFactory(ViewKind kind, ViewFactory factory) {
  factories_[kind] = std::move(factory);
}

bool QtWindowHost::HasViewFactory(ViewKind kind) const {
  const auto it = factories_.find(kind);
  // An entry holding an empty function counts as no factory, the same test OpenWindow makes.
  return it != factories_.end() && it->second;
}

bool QtWindowHost::OpenWindow(Document& document, ViewKind kind) {
  const auto it = factories_.find(kind);
  if (it == factories_.end() || !it->second) return false;
  NewView made;
  CChildFrame* frame = nullptr;
  try {
    made = it->second();
    if (made.view == nullptr || made.widget == nullptr) return false;
    frame = new CChildFrame(*made.view, *made.widget);
  } catch (const std::bad_alloc&) {
    // Neither the area nor the document knows the view yet, so freeing the widget is enough. If
    // the factory itself threw, the pointer is still null and the delete does nothing.
    delete made.widget;
    return false;
  }
  area_.addSubWindow(frame);
  frame->resize(500, 300);
  // Both handlers are in place before the view joins the document and the frame appears, so they
  // miss none of its later events.
  if (closeHandler_) frame->SetCloseHandler(closeHandler_);
  if (frameCreated_) frameCreated_(*frame);
  document.AddView(made.view);
  made.view->OnInitialUpdate();
  frame->show();
  if (kind != ViewKind::Image) FitFrameToView(*frame, *made.widget);
  area_.setActiveSubWindow(frame);
  return true;
}

// A table as wide as its columns, as far as the area allows, moved left where it would stick out.
void QtWindowHost::FitFrameToView(CChildFrame& frame, const QWidget& widget) {
  const QSize hint = widget.sizeHint();
  if (!hint.isValid()) return;
  const QSize client = area_.viewport()->size();
  // The frame's size less the widget's is the border and title bar, measured after show() has laid
  // the widget out. With a hint of 700 x 200, a frame of 500 x 300 and a widget of 490 x 270,
  // wanted is 710 x 230; in a 1000 x 600 area the result is 710 x 300, as the frame never shrinks.
  // The inner max keeps the clamp bounds in order when the area is smaller than the frame.
  const QSize wanted = hint + (frame.size() - widget.size());
  const QSize size(
      std::clamp(wanted.width(), frame.width(), std::max(frame.width(), client.width())),
      std::clamp(wanted.height(), frame.height(), std::max(frame.height(), client.height())));
  frame.resize(size);
  // A frame at x 400 and 710 wide in a 1000 wide area moves to 290. The outer max wins when the
  // frame is wider than the area, keeping its left edge in view.
  const int x = std::max(0, std::min(frame.x(), client.width() - size.width()));
  const int y = std::max(0, std::min(frame.y(), client.height() - size.height()));
  frame.move(x, y);
}

// The active project's windows only: several projects on one grid would mix their photographs.
void QtWindowHost::TileWindows() {
  const CChildFrame* active = ActiveFrame();
  // Without an active frame, view or document this is null, and the windows of all projects are
  // tiled.
  const Document* project =
      active != nullptr && active->view() != nullptr ? active->view()->GetDocument() : nullptr;
  std::vector<CChildFrame*> open;
  for (CChildFrame* frame : Frames()) {
    const Document* of = frame->view() != nullptr ? frame->view()->GetDocument() : nullptr;
    if (!frame->isMinimized() && (project == nullptr || of == project)) open.push_back(frame);
  }
  // Photographs in their order from the top left, the other windows after them as they lie.
  const auto order = [](const CChildFrame* frame) {
    const auto* image = dynamic_cast<const ImageViewBase*>(frame->view());
    return image != nullptr ? image->imageNumber : std::numeric_limits<int>::max();
  };
  // Windows that are not photographs share the largest key, and the stable sort leaves them in
  // stacking order, top one first.
  std::stable_sort(open.begin(), open.end(),
                   [&](const CChildFrame* a, const CChildFrame* b) { return order(a) < order(b); });
  const QSize client = area_.viewport()->size();
  const std::vector<QRect> cells =
      TileCells(static_cast<int>(open.size()), client.width(), client.height());
  for (std::size_t k = 0; k < open.size(); ++k) {
    // A maximised window goes back to normal first, so that the tile's geometry applies to it.
    if (open[k]->isMaximized()) open[k]->showNormal();
    open[k]->setGeometry(cells[k]);
    // Each photograph is seen whole in its tile.
    if (auto* image = dynamic_cast<ImageViewBase*>(open[k]->view())) image->ZoomToFit();
  }
}

void QtWindowHost::LabelProjects() {
  const std::vector<CChildFrame*> frames = Frames();
  std::vector<const Document*> projects;
  std::vector<std::string> paths;
  for (CChildFrame* frame : frames) {
    const Document* document = frame->view() != nullptr ? frame->view()->GetDocument() : nullptr;
    if (document == nullptr || document->GetPathName().empty()) continue;
    if (std::find(projects.begin(), projects.end(), document) != projects.end()) continue;
    // projects and paths grow together, so an index into one fits the other; a document with
    // several windows is entered once.
    projects.push_back(document);
    paths.push_back(document->GetPathName());
  }
  for (CChildFrame* frame : frames) {
    const Document* document = frame->view() != nullptr ? frame->view()->GetDocument() : nullptr;
    const auto it = std::find(projects.begin(), projects.end(), document);
    QString label;
    // A document without a path, or a frame without a view, is not in the list and gets an empty
    // label. So does one whose label would merely repeat the title.
    if (it != projects.end()) {
      label = RecentFileLabel(paths, static_cast<std::size_t>(it - projects.begin()));
      if (label == QString::fromStdString(document->GetTitle())) label.clear();
    }
    frame->SetProjectLabel(label);
  }
}

void QtWindowHost::ActivateImageWindow(Document& document, int image) {
  for (View* view : document.GetViews()) {
    auto* imageView = dynamic_cast<ImageViewBase*>(view);
    if (imageView == nullptr || imageView->imageNumber != image) continue;
    if (CChildFrame* frame = FrameOf(view)) ActivateFrame(*frame);
    // The search ends at the first view with this image number, even if no frame shows it.
    return;
  }
}

void QtWindowHost::ActivateWindowOf(Document& document) {
  const std::vector<View*>& views = document.GetViews();
  if (views.empty()) return;
  if (CChildFrame* frame = FrameOf(views.front())) ActivateFrame(*frame);
}

void QtWindowHost::DestroyFrame(CChildFrame& frame) {
  // The view is detached while the frame is still whole. Once removed from the area the frame is
  // missing from Frames(), so no later lookup finds it while it waits for deletion.
  frame.DetachView();
  frame.hide();
  area_.removeSubWindow(&frame);
  frame.deleteLater();
}

void QtWindowHost::CloseWindowsOf(Document& document) {
  for (CChildFrame* frame : Frames()) {
    if (frame->view() != nullptr && frame->view()->GetDocument() == &document) {
      DestroyFrame(*frame);
    }
  }
}

void QtWindowHost::ActivateFrame(CChildFrame& frame) {
  if (frame.isMinimized()) frame.showNormal();
  area_.setActiveSubWindow(&frame);
  frame.raise();
  if (frame.widget() != nullptr) frame.widget()->setFocus();
}

CChildFrame* QtWindowHost::ActiveFrame() const {
  // currentSubWindow stays set while the main window itself is inactive (a dialog is open).
  return qobject_cast<CChildFrame*>(area_.currentSubWindow());
}

View* QtWindowHost::ActiveView() const {
  CChildFrame* frame = ActiveFrame();
  return frame == nullptr ? nullptr : frame->view();
}

CChildFrame* QtWindowHost::FrameOf(const View* view) const {
  for (CChildFrame* frame : Frames()) {
    if (frame->view() == view) return frame;
  }
  return nullptr;
}

std::vector<CChildFrame*> QtWindowHost::Frames() const {
  std::vector<CChildFrame*> frames;
  const QList<QMdiSubWindow*> windows = area_.subWindowList(QMdiArea::StackingOrder);
  // The stacking order lists the top window last.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (auto* frame = qobject_cast<CChildFrame*>(*it)) frames.push_back(frame);
  }
  return frames;
}

}  // namespace korvanel

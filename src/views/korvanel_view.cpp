/*
 * Shows one photograph of a project in a scrolling window and hands input to an editing tool.
 * Changes of zoom, selection or Shift end in Redraw, which marks the kept picture stale; the next
 * paintEvent checks that flag and a FrameKey, has Render draw again if needed, copies the exposed
 * part to the window and lets the tool paint on top. Window and image positions are converted
 * through the zoom and the scroll bars' values, so scroll ranges must be current before a position
 * is set. What is selected by number depends on the project's numbering generation, which
 * DropStaleNumbers checks on updates and before drawing.
 */
#include "views/korvanel_view.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "framework/command_ids.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "model/view_hints.h"
#include "views/image_view_tool.h"
#include "views/print_support.h"
#include "views/proposal_marks.h"
#include "views/tool_cursors.h"
#include "views/tool_geometry.h"
#include "views/view_guard.h"

namespace korvanel {

CKorvanelView::CKorvanelView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Takes the focus by click and by Tab; the key handlers, and with them the Shift and Ctrl state,
  // depend on having it.
  setFocusPolicy(Qt::StrongFocus);
  // Every paint covers the whole window; nothing is erased first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Makes move events arrive with no button pressed, which pixelUnderMouse needs to follow the
  // mouse.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::ArrowCursor);
}

// Defined here because the header only declares ImageViewTool, and unique_ptr needs the complete
// class to delete the tool.
CKorvanelView::~CKorvanelView() = default;

CKorvanelDoc* CKorvanelView::GetDocument() const {
  // The cast is unchecked, so this view may only be attached to a CKorvanelDoc; a null document
  // stays null.
  return static_cast<CKorvanelDoc*>(View::GetDocument());
}

const RasterImage* CKorvanelView::Photograph() const {
  const CKorvanelDoc* doc = GetDocument();
  // Image numbers count from 1: number 1 is images[0]. A number in range can still give null, from
  // an empty slot.
  if (doc == nullptr || imageNumber < 1 || imageNumber > doc->imageCount) return nullptr;
  return doc->images[imageNumber - 1].get();
}

void CKorvanelView::SetZoom(double value) {
  zoom = ClampZoom(value);
  if (const RasterImage* photo = Photograph()) {
    // Sets the scroll ranges for the new zoom, so a caller that wants a certain position calls
    // ScrollTo after SetZoom, as wheelEvent does.
    SetContentSize(ContentSize(photo->width(), photo->height(), zoom));
  }
  Redraw();
  if (CKorvanelDoc* doc = GetDocument()) doc->RefreshTitles();
}

void CKorvanelView::ZoomToFit() {
  // The client area as it is without scroll bars.
  SetContentSize({1, 1});
  const QSize client = maximumViewportSize();
  const RasterImage* photo = Photograph();
  // Without a photograph the content stays one pixel in size, which leaves the bars nothing to
  // scroll.
  if (photo == nullptr) return;
  SetZoom(FitZoom(client.width(), client.height(), photo->width(), photo->height()));
}

QPoint CKorvanelView::ScrollOffset() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CKorvanelView::ScrollTo(QPoint content) {
  horizontalScrollBar()->setValue(content.x());
  verticalScrollBar()->setValue(content.y());
}

QPointF CKorvanelView::WindowToImage(QPointF window) const {
  const QPoint scroll = ScrollOffset();
  // At zoom 0.5 with scroll 50, window x 100 becomes (100 + 50) / 0.5 = 300.
  return {(window.x() + scroll.x()) / zoom, (window.y() + scroll.y()) / zoom};
}

QPoint CKorvanelView::ImageToWindow(double x, double y) const {
  const QPoint scroll = ScrollOffset();
  // Adding 0.5 before truncating rounds to the nearest window pixel: x 10.4 at zoom 2 with scroll
  // 5 gives 16.3, so 16.
  return {TruncateToInt(x * zoom - scroll.x() + 0.5), TruncateToInt(y * zoom - scroll.y() + 0.5)};
}

ImageViewPaintState CKorvanelView::PaintState() const {
  ImageViewPaintState state;
  state.imageNumber = imageNumber;
  state.zoom = zoom;
  const QPoint scroll = ScrollOffset();
  state.scrollX = scroll.x();
  state.scrollY = scroll.y();
  // The state points at this view's own selection, so it must not outlive the view and sees later
  // changes to it.
  state.selection = &selection_;
  state.shiftDown = shiftDown_;
  return state;
}

QImage CKorvanelView::Render() {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr) return {};
  // Has to come before PaintState is drawn, or lines and polygons would be marked by numbers that
  // now belong to others.
  DropStaleNumbers();
  const QSize size = viewport()->size();
  if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGB32);
  // On failure frame_ keeps its old content, so the null result is the sign that it must not be
  // shown.
  if (!PaintImageView(*doc, PaintState(), frame_)) return {};
  return frame_;
}

bool CKorvanelView::PrintPage(QPaintDevice& device) {
  // Prints the visible part of the photograph at window resolution. The tool's overlay is missing
  // from it, since only paintEvent paints that.
  return PaintPicturePage(Render(), device);
}

void CKorvanelView::SetTool(std::unique_ptr<ImageViewTool> tool) {
  // The view owns the tool, and the previous one is destroyed here without a Reset. Null is
  // allowed: each use of tool_ tests it first.
  tool_ = std::move(tool);
  Redraw();
}

void CKorvanelView::Redraw() {
  frameStale_ = true;
  viewport()->update();
}

void CKorvanelView::Redraw(const QRect& area) {
  // The next paint draws the whole frame again but copies only the exposed part to the window, so
  // the change must lie inside `area`.
  frameStale_ = true;
  viewport()->update(area);
}

void CKorvanelView::RefreshOverlay(const QRect& area) {
  // frameStale_ stays as it is, so a paint of part of the window can reuse frame_ and just run
  // PaintOverlay again.
  if (!area.isEmpty()) viewport()->update(area);
}

void CKorvanelView::ResetToolState() {
  // The flags and the selection are cleared before the tool's Reset, so the tool already sees the
  // empty state. Nothing is repainted here; OnUpdate follows with Redraw.
  shiftDown_ = false;
  ctrlDown_ = false;
  selection_.Clear();
  if (tool_) tool_->Reset(*this);
}

void CKorvanelView::UpdateCursor() {
  const CKorvanelDoc* doc = GetDocument();
  const int tool = doc != nullptr ? doc->currentTool : kToolPick;
  // OnUpdate calls this for every hint, so the cursor is set again only when the tool differs from
  // the last one.
  if (tool == cursorTool_) return;
  cursorTool_ = tool;
  viewport()->setCursor(ToolCursor(tool));
}

void CKorvanelView::OnInitialUpdate() {
  SetContentSize({100, 100});
  // Takes the present generation as the starting point, so that only later shifts of numbers count
  // as stale.
  if (CKorvanelDoc* doc = GetDocument()) numberingGeneration_ = doc->numberingGeneration();
  UpdateCursor();
  Redraw();
}

void CKorvanelView::OnUpdate(View*, long hint) {
  DropStaleNumbers();
  if (hint == kToolChangedHint) ResetToolState();
  UpdateCursor();
  Redraw();
}

void CKorvanelView::DropStaleNumbers() {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr || doc->numberingGeneration() == numberingGeneration_) return;
  // Noted before the tool is told, so a call that comes back here from NumbersShifted returns at
  // once.
  numberingGeneration_ = doc->numberingGeneration();
  selection_.DropShiftedNumbers();
  if (tool_) tool_->NumbersShifted(*this);
}

bool CKorvanelView::OnCommand(int id) {
  bool handled = true;
  GuardViewEvent(*this, [&] {
    // The photograph commands get the first try; only an id that neither they nor the switch know
    // makes the result false.
    if (OnImageViewCommand(*this, id)) return;
    switch (id) {
      case cmd::kZoom25:
        SetZoom(0.25);
        break;
      case cmd::kZoom50:
        SetZoom(0.5);
        break;
      case cmd::kZoom100:
        SetZoom(1.0);
        break;
      case cmd::kZoom200:
        SetZoom(2.0);
        break;
      case cmd::kZoom400:
        SetZoom(4.0);
        break;
      case cmd::kZoomFit:
        ZoomToFit();
        break;
      case cmd::kPrint:
        PrintWithDialog(this, [this](QPrinter& printer) { return PrintPage(printer); });
        break;
      case cmd::kPrintPreview:
        PreviewPrint(this, [this](QPrinter& printer) { return PrintPage(printer); });
        break;
      default:
        handled = false;
    }
  });
  return handled;
}

bool CKorvanelView::OnUpdateCommand(int id, CommandState& state) {
  switch (id) {
    case cmd::kZoom25:
    case cmd::kZoom50:
    case cmd::kZoom100:
    case cmd::kZoom200:
    case cmd::kZoom400:
    case cmd::kZoomFit:
    case cmd::kPrint:
    case cmd::kPrintPreview:
      // These ids mirror the switch in OnCommand and are enabled even without a photograph. An id
      // added there needs its place here too, or it falls through to the photograph commands.
      state.enabled = true;
      return true;
    default:
      return OnUpdateImageViewCommand(*this, id, state);
  }
}

void CKorvanelView::SetContentSize(PixelSize size) {
  content_ = size;
  UpdateScrollBars();
}

// Decides both bars at once from the area without bars, so showing one bar cannot make the other
// flip back and forth.
void CKorvanelView::UpdateScrollBars() {
  // Setting a range can show or hide a bar, which resizes the viewport and leads back here through
  // the resize events; the flag stops that recursion.
  if (updatingScrollBars_) return;
  updatingScrollBars_ = true;
  const QSize area = maximumViewportSize();
  const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  bool horizontal = content_.width > area.width();
  bool vertical = content_.height > area.height();
  // A bar takes room from the other direction. With an area of 800 x 600, bars 16 thick and
  // content of 790 x 700, the vertical bar is needed and leaves 784 columns, fewer than 790, so
  // the horizontal one is needed as well.
  if (horizontal && !vertical) vertical = content_.height > area.height() - thickness;
  if (vertical && !horizontal) horizontal = content_.width > area.width() - thickness;
  const int width = area.width() - (vertical ? thickness : 0);
  const int height = area.height() - (horizontal ? thickness : 0);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // The range is the part that does not fit: in the example above 790 - 784 = 6 across and 700 -
  // 584 = 116 down. Content smaller than the window gives 0 rather than a negative range.
  h->setRange(0, std::max(0, content_.width - width));
  h->setPageStep(std::max(1, width));
  h->setSingleStep(std::max(1, width / 10));
  v->setRange(0, std::max(0, content_.height - height));
  v->setPageStep(std::max(1, height));
  v->setSingleStep(std::max(1, height / 10));
  updatingScrollBars_ = false;
}

CKorvanelView::FrameKey CKorvanelView::CurrentFrameKey() const {
  return {GetDocument(), imageNumber, zoom, ScrollOffset(), viewport()->size()};
}

// The kept picture is drawn again when something asked for it, when it was drawn for another
// photograph, zoom, scroll position or size, or when the whole window is exposed (a change that
// did not say so still shows then).
void CKorvanelView::paintEvent(QPaintEvent* event) {
  GuardViewEvent(*this, [&] {
    const FrameKey key = CurrentFrameKey();
    const bool whole = QRegion(viewport()->rect()).subtracted(event->region()).isEmpty();
    if (frameStale_ || !(key == frameKey_) || whole) {
      // Without a photograph frame_ may still hold an earlier picture; this flag keeps it from
      // being copied to the window.
      frameDrawn_ = !Render().isNull();
      frameKey_ = key;
      frameStale_ = false;
    }
    if (!frameDrawn_) return;
    QPainter painter(viewport());
    // frame_ has the viewport's size, so the same rectangle serves as source and target and
    // nothing is scaled.
    painter.drawImage(event->rect().topLeft(), frame_, event->rect());
    // Painted on the window and not into frame_, which keeps the kept picture free of rubber
    // figures and lets RefreshOverlay wipe an old one by copying.
    if (tool_) tool_->PaintOverlay(*this, painter);
  });
}

void CKorvanelView::resizeEvent(QResizeEvent* event) {
  GuardViewEvent(*this, [&] {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    const CKorvanelDoc* doc = GetDocument();
    // Runs after the bars are settled for the new size, and replaces a zoom chosen by hand
    // whenever the setting is on.
    if (doc != nullptr && doc->settings.automaticResize != 0) ZoomToFit();
  });
}

bool CKorvanelView::viewportEvent(QEvent* event) {
  // No move event reports a position once the mouse is outside, so the readout is cleared here.
  if (event->type() == QEvent::Leave) emit pixelUnderMouse(std::nullopt);
  if (event->type() == QEvent::ToolTip && ShowProposalTip(static_cast<QHelpEvent*>(event))) {
    return true;
  }
  if (event->type() == QEvent::Resize) {
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    UpdateScrollBars();
    return handled;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

bool CKorvanelView::ShowProposalTip(QHelpEvent* event) {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr || doc->proposals.empty()) return false;
  // The mouse position is turned into image pixels below, so the reach of the search is worked out
  // for the current zoom too.
  const double tolerance = SnapTolerance(doc->settings.snapDistance, zoom);
  const Proposal* near = ProposalNear(*doc, imageNumber, WindowToImage(event->pos()), tolerance);
  if (near == nullptr) return false;
  QToolTip::showText(event->globalPos(), ProposalTip(*near), viewport());
  return true;
}

void CKorvanelView::scrollContentsBy(int, int) {
  // The offsets are not needed: the picture is drawn afresh from the scroll bars' new values.
  Redraw();
}

void CKorvanelView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  emit focusGained(zoom);
}

void CKorvanelView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The key releases will go to another window, so a held Shift or Ctrl would otherwise stay down
  // for good. Both are lifted before the tool's FocusLost asks for them.
  shiftDown_ = false;
  ctrlDown_ = false;
  if (tool_) tool_->FocusLost(*this);
  Redraw();
}

// Arrow and page keys belong to the tools, not to scrolling; an auto-repeated Shift or Ctrl is
// one long press.
void CKorvanelView::keyPressEvent(QKeyEvent* event) {
  GuardViewEvent(*this, [&] {
    if (!event->isAutoRepeat()) {
      // Shift changes the picture, as it shows the epipolar lines of the selected points, and so
      // needs a Redraw; Ctrl is not part of PaintState.
      if (event->key() == Qt::Key_Shift && !shiftDown_) {
        shiftDown_ = true;
        Redraw();
      } else if (event->key() == Qt::Key_Control) {
        ctrlDown_ = true;
      }
    }
    if (tool_ && tool_->KeyPress(*this, *event)) return;
    // An unused key goes on to the parent widget. The base class is not called, which is what
    // keeps the arrow keys from scrolling.
    event->ignore();
  });
}

void CKorvanelView::keyReleaseEvent(QKeyEvent* event) {
  GuardViewEvent(*this, [&] {
    if (!event->isAutoRepeat()) {
      if (event->key() == Qt::Key_Shift && shiftDown_) {
        shiftDown_ = false;
        Redraw();
      } else if (event->key() == Qt::Key_Control) {
        ctrlDown_ = false;
      }
    }
    if (tool_ && tool_->KeyRelease(*this, *event)) return;
    event->ignore();
  });
}

void CKorvanelView::mousePressEvent(QMouseEvent* event) {
  GuardViewEvent(*this, [&] {
    if (!tool_ || !tool_->MousePress(*this, *event)) event->ignore();
  });
}

void CKorvanelView::ReportPixelUnderMouse(QPointF window) {
  std::optional<QPoint> pixel;
  if (const RasterImage* photo = Photograph()) {
    const QPointF at = WindowToImage(window);
    // Rounds down instead of towards zero: -0.3, just off the left edge, becomes -1 and is
    // rejected, where a plain cast would report column 0.
    const int x = static_cast<int>(std::floor(at.x())), y = static_cast<int>(std::floor(at.y()));
    if (x >= 0 && y >= 0 && x < photo->width() && y < photo->height()) pixel = QPoint(x, y);
  }
  emit pixelUnderMouse(pixel);
}

void CKorvanelView::contextMenuEvent(QContextMenuEvent* event) {
  const CKorvanelDoc* doc = GetDocument();
  // Only the pick and point tools leave the right button free.
  const bool free =
      doc != nullptr && (doc->currentTool == kToolPick || doc->currentTool == kToolPoint);
  // The menu key works with every tool; only a right click depends on the current one.
  if (event->reason() == QContextMenuEvent::Mouse && !free) return;
  emit menuRequested(event->globalPos());
}

void CKorvanelView::mouseMoveEvent(QMouseEvent* event) {
  // Reported before the tool sees the move, whether or not it uses the event.
  ReportPixelUnderMouse(event->position());
  GuardViewEvent(*this, [&] {
    if (!tool_ || !tool_->MouseMove(*this, *event)) event->ignore();
  });
}

void CKorvanelView::mouseReleaseEvent(QMouseEvent* event) {
  GuardViewEvent(*this, [&] {
    if (!tool_ || !tool_->MouseRelease(*this, *event)) event->ignore();
  });
}

void CKorvanelView::wheelEvent(QWheelEvent* event) {
  if ((event->modifiers() & Qt::ControlModifier) == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  event->accept();
  // Fine-grained wheels send less than a notch at a time. With 120 to a notch, four events of 30
  // add up to one; -150 gives one notch back and leaves -30 for the next event.
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches == 0 || Photograph() == nullptr) return;
  GuardViewEvent(*this, [&] {
    // The photograph's point under the mouse stays under it.
    const QPointF window = event->position();
    const QPointF at = WindowToImage(window);
    // Four notches double the zoom, as 2 to the power 0.25 * 4 is 2.
    SetZoom(zoom * std::pow(2.0, 0.25 * notches));
    // zoom is the new, clamped value here. With the mouse at window x 200 and scroll 100, image x
    // is 300 at zoom 1; at zoom 2 the scroll becomes 600 - 200 = 400.
    ScrollTo({TruncateToInt(at.x() * zoom - window.x() + 0.5),
              TruncateToInt(at.y() * zoom - window.y() + 0.5)});
  });
}

void CKorvanelView::mouseDoubleClickEvent(QMouseEvent* event) {
  GuardViewEvent(*this, [&] {
    // Qt's default would treat the second click as another press; this override gives the tool
    // MouseDoubleClick instead.
    if (!tool_ || !tool_->MouseDoubleClick(*this, *event)) event->ignore();
  });
}

}  // namespace korvanel

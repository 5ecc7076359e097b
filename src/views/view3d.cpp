/*
 * Keeps a rendered picture of the document's model and paints it into the window. Keys, wheel
 * notches and left-button drags go to the viewer functions with camera_, then Redraw renders and
 * repaints at once. Document updates and resizes only clear fresh_, which leaves the rendering to
 * the next paint. Render draws into scratch_ and swaps it with shown_ only on success, so painting
 * and Picture never read a half-drawn picture.
 */
#include "views/view3d.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <new>
#include <optional>

#include "framework/out_of_memory.h"
#include "model/korvanel_doc.h"
#include "views/view_guard.h"

namespace korvanel {
namespace {

std::optional<ViewerKey> KeyOf(int key) {
  switch (key) {
    case Qt::Key_PageUp:
      return ViewerKey::kPageUp;
    case Qt::Key_PageDown:
      return ViewerKey::kPageDown;
    case Qt::Key_End:
      return ViewerKey::kEnd;
    case Qt::Key_Home:
      return ViewerKey::kHome;
    case Qt::Key_Left:
      return ViewerKey::kLeft;
    case Qt::Key_Up:
      return ViewerKey::kUp;
    case Qt::Key_Right:
      return ViewerKey::kRight;
    case Qt::Key_Down:
      return ViewerKey::kDown;
    case Qt::Key_P:  // letters whatever Shift and Ctrl say
      return ViewerKey::kPolygons;
    case Qt::Key_L:
      return ViewerKey::kLines;
    case Qt::Key_T:
      return ViewerKey::kTexture;
    default:
      return std::nullopt;
  }
}

// Floor rather than a cast alone, which would round toward zero: a drag that leaves the window at
// -0.5 gives pixel -1, not 0.
QPoint ClientPixel(const QPointF& position) {
  return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

}  // namespace

C3DView::C3DView(QWidget* parent) : QWidget(parent), View(ViewKind::ThreeD) {
  setFocusPolicy(Qt::StrongFocus);
  // The renderer covers the whole client area; nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

C3DView::~C3DView() = default;

CKorvanelDoc* C3DView::GetDocument() const {
  return static_cast<CKorvanelDoc*>(View::GetDocument());
}

bool C3DView::Render() {
  CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr || reporting_) return false;
  try {
    // In device pixels: on a scaled screen the picture has the screen's own resolution.
    const QSize pixels = DevicePixels();
    RenderModel(*doc, camera_, pixels.width(), pixels.height(), scratch_);
  } catch (const std::bad_alloc&) {
    // The message box runs its own event loop, in which this window may be painted again.
    reporting_ = true;
    doc->prompts().Message(kOutOfMemoryMessage);
    reporting_ = false;
    return false;
  }
  // Swapping hands the previous picture's buffer to the next draw instead of copying pixels.
  std::swap(scratch_, shown_);
  ++renderCount_;
  return true;
}

void C3DView::Redraw() {
  // After a failed draw the paint shows the previous picture rather than failing again.
  Render();
  // Set before repaint(), which runs paintEvent synchronously on a visible window; the flag keeps
  // that paint from rendering the same picture a second time.
  fresh_ = true;
  repaint();
}

QImage C3DView::Picture() {
  if (shown_.pixels.empty()) Render();
  if (shown_.pixels.empty()) return {};
  // The inner QImage only borrows the pixels of shown_; copy() gives the caller an image that
  // outlives the next render.
  return QImage(reinterpret_cast<const uchar*>(shown_.pixels.data()), shown_.width, shown_.height,
                shown_.width * 4, QImage::Format_RGB32)
      .copy();
}

// update() merely queues a paint, so several notifications in a row can end in a single render.
void C3DView::OnUpdate(View*, long) {
  fresh_ = false;
  update();
}

QSize C3DView::DevicePixels() const {
  // Rounded up so that a fractional scale leaves no uncovered edge: a width of 101 at ratio 1.5 is
  // 151.5, drawn as 152 pixels.
  const qreal ratio = devicePixelRatioF();
  return {static_cast<int>(std::ceil(width() * ratio)),
          static_cast<int>(std::ceil(height() * ratio))};
}

QString C3DView::Notice() const {
  const CKorvanelDoc* doc = GetDocument();
  if (doc == nullptr || doc->cameras[0].IsSolved()) return {};
  return QString::fromUtf8("No calculated model yet: choose Model \u203A Calculate.");
}

void C3DView::paintEvent(QPaintEvent*) {
  // A window moved to a screen of another scale is drawn afresh at that scale.
  if (!fresh_ || QSize(shown_.width, shown_.height) != DevicePixels()) Render();
  // One render serves one paint. A later paint that did not come through Redraw renders again.
  fresh_ = false;
  if (shown_.pixels.empty()) return;
  QImage picture(reinterpret_cast<const uchar*>(shown_.pixels.data()), shown_.width, shown_.height,
                 shown_.width * 4, QImage::Format_RGB32);
  // With the ratio set, drawImage takes the device pixels at their own size instead of enlarging
  // them by the screen's scale.
  picture.setDevicePixelRatio(devicePixelRatioF());
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
  if (const QString notice = Notice(); !notice.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, notice);
  }
}

void C3DView::resizeEvent(QResizeEvent* event) {
  fresh_ = false;
  QWidget::resizeEvent(event);
}

void C3DView::keyPressEvent(QKeyEvent* event) {
  GuardViewEvent(*this, [&] {
    CKorvanelDoc* doc = GetDocument();
    if (doc == nullptr) return;
    if (const std::optional<ViewerKey> key = KeyOf(event->key())) {
      if (ApplyViewerKey(camera_, doc->settings, *key)) doc->UpdateAllViews(nullptr, 0);
    }
    // Every key redraws, also one the viewer does not know: auto-repeat turns continuously.
    Redraw();
  });
  event->accept();
}

void C3DView::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send parts of a step, which is 120. Three deltas of 50 add up to 150: one
  // notch is taken and 30 stays for the next event. Division rounds toward zero, so backward
  // turning works the same way with negative remainders.
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  event->accept();
  if (notches == 0) return;
  GuardViewEvent(*this, [&] {
    CKorvanelDoc* doc = GetDocument();
    if (doc == nullptr) return;
    const ViewerKey key = notches > 0 ? ViewerKey::kPageUp : ViewerKey::kPageDown;
    // The call stands left of the || in the loop so that each notch is applied; the other way
    // round, the first change would skip the rest.
    bool changed = false;
    for (int k = 0; k < std::abs(notches); ++k)
      changed = ApplyViewerKey(camera_, doc->settings, key) || changed;
    if (changed) doc->UpdateAllViews(nullptr, 0);
    Redraw();
  });
}

void C3DView::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) {
    const QPoint at = ClientPixel(event->position());
    // The drag starts from here: without it, the first DragViewer call would still see the
    // position left by an earlier drag.
    camera_.lastX = at.x();
    camera_.lastY = at.y();
  }
}

void C3DView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    GuardViewEvent(*this, [&] {
      const QPoint at = ClientPixel(event->position());
      const QRect outer = frameGeometry();
      DragViewer(camera_, at.x(), at.y(), outer.width(), outer.height());
      Redraw();
    });
  }
  QWidget::mouseMoveEvent(event);
}

std::unique_ptr<C3DView> Make3DView(QWidget* parent) {
  return std::make_unique<C3DView>(parent);
}

}  // namespace korvanel

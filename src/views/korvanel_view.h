// The window of one photograph: a scrolling view that draws the photograph at its zoom with the
// project's marks, answers the zoom and print commands, and hands mouse and key events to the
// editing tool.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/image_view_base.h"
#include "views/image_view_geometry.h"
#include "views/image_view_painter.h"

namespace korvanel {

class CKorvanelDoc;
class ImageViewTool;
class RasterImage;

class CKorvanelView : public QAbstractScrollArea, public ImageViewBase {
  Q_OBJECT

 public:
  explicit CKorvanelView(QWidget* parent = nullptr);
  ~CKorvanelView() override;

  CKorvanelDoc* GetDocument() const;
  // The photograph shown, or null (no number yet, or an empty slot).
  const RasterImage* Photograph() const;

  // Clamps into 0.01 .. 100, sizes the scrollable content, repaints and retitles the windows.
  void SetZoom(double zoom);
  // The zoom at which the photograph fits the window without scroll bars.
  void ZoomToFit() override;

  QPoint ScrollOffset() const;
  PixelSize contentSize() const { return content_; }
  // Mouse position in window pixels to image pixels, unrounded.
  QPointF WindowToImage(QPointF window) const;
  // Image pixels to window pixels: truncate(v * zoom - scroll + 0.5).
  QPoint ImageToWindow(double x, double y) const;

  ImageViewPaintState PaintState() const;
  // The window's picture as the next paint draws it; a null image without a photograph.
  QImage Render();

  void SetTool(std::unique_ptr<ImageViewTool> tool);
  ImageViewTool* tool() const { return tool_.get(); }

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, long hint) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

  // View state; none of it is saved with the project.
  std::vector<std::uint8_t> selectedPoints;    // 5000, point number - 1
  std::vector<std::uint8_t> selectedLines;     // 5000, line number - 1
  std::vector<std::uint8_t> selectedPolygons;  // 5000, polygon number - 1
  bool bandSelecting = false;
  int lineStartPoint = -1;
  QPoint anchorPos;
  QPoint lastMousePos;
  std::array<int, 4> pendingPolygon{};
  int pendingCount = 0;
  bool shiftDown = false;
  bool ctrlDown = false;

 signals:
  // The view got the keyboard focus: the zoom box shows this zoom.
  void focusGained(double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetContentSize(PixelSize size);
  void UpdateScrollBars();
  // Line and polygon numbers shifted since the last look: their selections and the pending tool
  // state would name other lines and polygons now.
  void DropStaleNumbers();
  // Runs an event handler body; memory exhaustion is reported, never propagated.
  template <class Body>
  void Guarded(Body&& body);

  PixelSize content_{100, 100};
  QImage frame_;
  std::unique_ptr<ImageViewTool> tool_;
  int numberingGeneration_ = 0;
  bool updatingScrollBars_ = false;
};

}  // namespace korvanel

// The window of one photograph: a scrolling view that draws the photograph at its zoom with the
// project's marks, answers the zoom, print and photograph commands, and hands mouse and key events
// to the editing tools.
//
// The picture of the window is kept between paints: a rubber figure that moves repaints only its
// old and new bounds from the kept picture, inverted where the figure lies; anything that changes
// the picture (Redraw) has it drawn afresh at the next paint.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

#include "model/image_view_base.h"
#include "views/image_view_geometry.h"
#include "views/image_view_painter.h"
#include "views/view_commands.h"
#include "views/view_selection.h"

class QHelpEvent;

namespace korvanel {

class CKorvanelDoc;
class ImageViewTool;
class RasterImage;

class CKorvanelView : public QAbstractScrollArea, public ImageViewBase, public ImageCommandHost {
  Q_OBJECT

 public:
  explicit CKorvanelView(QWidget* parent = nullptr);
  ~CKorvanelView() override;

  CKorvanelDoc* GetDocument() const override;
  int ShownImage() const override { return imageNumber; }
  // The photograph shown, or null (no number yet, or an empty slot).
  const RasterImage* Photograph() const override;

  // Clamps into 0.01 .. 100, sizes the scrollable content, repaints and retitles the windows.
  void SetZoom(double zoom);
  // The zoom at which the photograph fits the window without scroll bars.
  void ZoomToFit() override;

  QPoint ScrollOffset() const;
  // Scrolls so the window's top-left shows this content position (clamped to the content).
  void ScrollTo(QPoint content);
  PixelSize contentSize() const { return content_; }
  // Mouse position in window pixels to image pixels, unrounded.
  QPointF WindowToImage(QPointF window) const;
  // Image pixels to window pixels: truncate(v * zoom - scroll + 0.5).
  QPoint ImageToWindow(double x, double y) const;

  ImageViewPaintState PaintState() const;
  // The window's picture as the next paint draws it; a null image without a photograph.
  QImage Render();
  // The window's picture centred on the device's page (a printer's, or a picture in the tests),
  // as large as it fits; false without a photograph.
  bool PrintPage(QPaintDevice& device);

  // The tool the view hands its mouse and key events to; without one it only displays. The
  // application gives every image window the editing tools (EditingToolSet).
  void SetTool(std::unique_ptr<ImageViewTool> tool);
  ImageViewTool* tool() const { return tool_.get(); }

  // The window's picture changed: all of it, or only inside `area` (window pixels).
  void Redraw() override;
  void Redraw(const QRect& area);
  // Only the rubber figure changed inside `area`: the kept picture is shown again there.
  void RefreshOverlay(const QRect& area);
  // What this view has selected, for its tools, its commands and its drawing.
  ViewSelection& selection() override { return selection_; }
  const ViewSelection& selection() const override { return selection_; }
  // Shift and Ctrl as this view saw them go down and up; losing the focus or a tool command
  // lifts both.
  bool shiftDown() const { return shiftDown_; }
  bool ctrlDown() const { return ctrlDown_; }
  // A tool command: no selection, no band, no line or polygon in progress, no Shift or Ctrl.
  void ResetToolState();
  // The current tool's cursor over the client area.
  void UpdateCursor();

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, long hint) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 signals:
  // The view got the keyboard focus: the zoom box shows this zoom.
  void focusGained(double zoom);
  // The photograph's pixel under the mouse (column, row from the top left); none when the mouse
  // is off the photograph or has left the window.
  void pixelUnderMouse(std::optional<QPoint> pixel);
  // The right button or the menu key asked for the window's menu, at this screen position; the
  // tools that end a gesture with the right button keep it for themselves.
  void menuRequested(QPoint global);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // The correlation of the proposal under the mouse; false when there is none.
  bool ShowProposalTip(QHelpEvent* event);
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // With Ctrl the wheel zooms about the mouse (a quarter step of two per notch); without, it
  // scrolls.
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // What the kept picture was drawn for; a paint for anything else draws afresh.
  struct FrameKey {
    const CKorvanelDoc* doc = nullptr;
    int imageNumber = 0;
    double zoom = 0.0;
    QPoint scroll;
    QSize size;
    bool operator==(const FrameKey&) const = default;
  };
  FrameKey CurrentFrameKey() const;

  void SetContentSize(PixelSize size);
  void UpdateScrollBars();
  // Line and polygon numbers shifted since the last look: their selections and the pending tool
  // state would name other lines and polygons now.
  void DropStaleNumbers();
  void ReportPixelUnderMouse(QPointF window);

  ViewSelection selection_;
  bool shiftDown_ = false;
  bool ctrlDown_ = false;
  PixelSize content_{100, 100};
  QImage frame_;
  FrameKey frameKey_;
  bool frameStale_ = true;
  bool frameDrawn_ = false;  // the kept picture shows a photograph
  std::unique_ptr<ImageViewTool> tool_;
  int cursorTool_ = -1;
  int numberingGeneration_ = 0;
  int wheelRemainder_ = 0;  // angle below a whole notch, from fine-grained wheels
  bool updatingScrollBars_ = false;
};

}  // namespace korvanel

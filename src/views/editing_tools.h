// The editing tools of the image views: one small object per tool, each receiving the mouse
// events that EditingToolSet forwards to the project's current tool. Each view has its own set,
// so a tool keeps the state of its gesture (line in progress, pending polygon, band) itself; the
// selection is the view's, shared with the commands and the drawing. Tools change the project
// only through its editing operations; every press, move and release here follows the project's
// rules for grouping edits into undoable actions.
#pragma once

#include <QPoint>
#include <QPointF>
#include <array>
#include <vector>

#include "views/rubber_figure.h"

namespace korvanel {

class CKorvanelDoc;
class CKorvanelView;

// One mouse event as a tool sees it.
struct ToolEvent {
  CKorvanelView& view;
  CKorvanelDoc& doc;
  int image;      // the view's photograph
  QPoint window;  // mouse position, window pixels
  QPointF at;     // the same in image pixels, unrounded
  bool leftHeld;  // moves: the left button is down
  bool shift;     // held by the view's account or by the event's
  bool ctrl;
  bool alt;          // the event's own: a press with Alt may move found targets' marks
  double tolerance;  // snap tolerance, image pixels
};

// What a hit test found: number 0 when nothing lies strictly within the tolerance.
struct Hit {
  int number = 0;
  double distance = 1000000.0;
  bool found() const { return number != 0; }
};
Hit NearestPoint(const ToolEvent& event);

// A chain from point to point: the last point clicked, and the rubber line from its marker to the
// mouse.
struct PointChain {
  int point = 0;  // 0 = no chain
  QPoint anchor;  // the point's window position
  QPoint mouse;
  // The chain goes on from `number`, marked on the event's photograph.
  void ContinueFrom(const ToolEvent& event, int number);
  // The rubber line follows the mouse whether or not a button is held.
  void Follow(const ToolEvent& event) {
    if (point != 0) mouse = event.window;
  }
  RubberFigure Rubber() const {
    return point != 0 ? RubberFigure::Line(anchor, mouse) : RubberFigure{};
  }
};

// A left-button drag: where it was pressed, where the mouse was last, and whether the rectangle
// between them shows (from the first move with the button held until the release).
struct DragBand {
  QPoint anchor;
  QPoint mouse;
  bool shown = false;
  void Press(QPoint at) {
    anchor = mouse = at;
    shown = false;
  }
  void Stretch(QPoint at) {
    mouse = at;
    shown = true;
  }
  void Release(QPoint at) {
    mouse = at;
    shown = false;
  }
  RubberFigure Rubber() const {
    return shown ? RubberFigure::Rectangle(anchor, mouse) : RubberFigure{};
  }
};

class EditingTool {
 public:
  virtual ~EditingTool() = default;
  virtual void LeftPress(const ToolEvent& /*event*/) {}
  virtual void Move(const ToolEvent& /*event*/) {}
  virtual void LeftRelease(const ToolEvent& /*event*/) {}
  virtual void RightPress(const ToolEvent& /*event*/) {}
  // The figure the tool shows now, in window pixels.
  virtual RubberFigure Rubber(const CKorvanelView& /*view*/) const { return {}; }
  // A tool command reset the view: drop what only the tool holds.
  virtual void Reset() {}
  // Line or polygon numbers shifted: drop what names them.
  virtual void NumbersShifted() {}
};

// Adds a point under the next free number at every click.
class PointTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
};

// Chains lines from point to point; the right button ends the chain.
class LineTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void RightPress(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override { chain_.point = 0; }
  void NumbersShifted() override { Reset(); }
  // The point the next line starts from; 0 before the first click and after the right button.
  int startPoint() const { return chain_.point; }

 private:
  PointChain chain_;
};

// Four clicks on points make a quadrilateral; three and the right button a triangle.
class PolygonTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void RightPress(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override { cornerCount_ = 0; }
  void NumbersShifted() override { Reset(); }
  // Corners collected so far, 0 .. 3.
  int cornerCount() const { return cornerCount_; }

 private:
  std::array<int, 4> corners_{};  // point numbers, the first cornerCount_ in use
  int cornerCount_ = 0;
  QPoint mouse_;
};

// Selects by click or band (Ctrl adds) and drags the selected points.
class PickTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void LeftRelease(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override {
    banding_ = false;
    drag_.shown = false;
  }
  // The last press hit nothing shown: dragging stretches a band instead of moving points.
  bool banding() const { return banding_; }

 private:
  void DragSelectedPoints(const ToolEvent& event);
  bool banding_ = false;
  bool movesTargets_ = false;       // the press held Alt
  DragBand drag_;                   // the band, or the last mouse position of a point drag
  std::vector<QPoint> neighbours_;  // kept between moves so a drag step allocates nothing
};

// Gives the points of one physical point the same number on every photograph.
class ReferenceTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void RightPress(const ToolEvent& event) override;
};

// Zooms to a dragged rectangle, doubles at a click, halves at a right click.
class ZoomTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void LeftRelease(const ToolEvent& event) override;
  void RightPress(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override { band_.shown = false; }

 private:
  DragBand band_;
};

// Measures in the solved model: clicks on points chain distances from point to point, a click on
// a line away from every point gives the line's length; the result goes to the status bar. The
// right button or Esc ends the chain.
class MeasureTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void RightPress(const ToolEvent& /*event*/) override { Reset(); }
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override { chain_.point = 0; }

 private:
  PointChain chain_;
};

}  // namespace korvanel

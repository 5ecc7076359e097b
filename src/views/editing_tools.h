// The editing tools of the image views: one small object per tool, each receiving the mouse
// events that EditingToolSet forwards to the project's current tool. Tools work on the view's own
// state (selections, line start, pending polygon, anchor and last mouse position) and change the
// project only through its editing operations; every press, move and release here follows the
// project's rules for grouping edits into undoable actions.
#pragma once

#include <QPoint>
#include <QPointF>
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
  double tolerance;  // snap tolerance, image pixels
};

// What a hit test found: number 0 when nothing lies strictly within the tolerance.
struct Hit {
  int number = 0;
  double distance = 1000000.0;
  bool found() const { return number != 0; }
};
Hit NearestPoint(const ToolEvent& event);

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
};

// Four clicks on points make a quadrilateral; three and the right button a triangle.
class PolygonTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void RightPress(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
};

// Selects by click or band (Ctrl adds) and drags the selected points.
class PickTool : public EditingTool {
 public:
  void LeftPress(const ToolEvent& event) override;
  void Move(const ToolEvent& event) override;
  void LeftRelease(const ToolEvent& event) override;
  RubberFigure Rubber(const CKorvanelView& view) const override;
  void Reset() override { bandShown_ = false; }

 private:
  void DragSelectedPoints(const ToolEvent& event);
  bool bandShown_ = false;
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
  void Reset() override { bandShown_ = false; }

 private:
  bool bandShown_ = false;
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
  void Reset() override { fromPoint_ = 0; }

 private:
  int fromPoint_ = 0;  // the chain's last point; 0 = none
  QPoint anchor_;      // its window position
  QPoint mouse_;
};

}  // namespace korvanel

// The tools of one image view: forwards each mouse event to the object of the project's current
// tool, repaints the rubber figure where it changed, ends user actions at every left-button
// release and key release, and answers the view's keys (arrows, photograph digits, display
// toggles, fit, delete, Esc ending a measurement).
#pragma once

#include <array>
#include <memory>

#include "views/editing_tools.h"
#include "views/image_view_tool.h"

namespace korvanel {

class EditingToolSet : public ImageViewTool {
 public:
  EditingToolSet();
  ~EditingToolSet() override;

  bool MousePress(CKorvanelView& view, QMouseEvent& event) override;
  bool MouseMove(CKorvanelView& view, QMouseEvent& event) override;
  bool MouseRelease(CKorvanelView& view, QMouseEvent& event) override;
  // A fast second click is a click like the first.
  bool MouseDoubleClick(CKorvanelView& view, QMouseEvent& event) override;
  bool KeyPress(CKorvanelView& view, QKeyEvent& event) override;
  bool KeyRelease(CKorvanelView& view, QKeyEvent& event) override;
  void PaintOverlay(CKorvanelView& view, QPainter& painter) override;
  void Reset(CKorvanelView& view) override;
  void NumbersShifted(CKorvanelView& view) override;

  // The object of a currentTool value; null for values without one.
  EditingTool* ToolFor(int tool) const;

 private:
  // Runs one event on the current tool and repaints the old and the new rubber figure.
  template <class Body>
  void WithRubber(CKorvanelView& view, Body&& body);
  RubberFigure CurrentRubber(const CKorvanelView& view) const;
  bool MoveSelectedPointByOnePixel(CKorvanelView& view, int key);

  std::array<std::unique_ptr<EditingTool>, 9> tools_;  // by currentTool value
};

}  // namespace korvanel

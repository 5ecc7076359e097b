// The line tool: each click near a point continues a chain of lines from the previous point.
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"

namespace korvanel {

void LineTool::LeftPress(const ToolEvent& event) {
  const Hit q = NearestPoint(event);
  if (!q.found()) return;
  CKorvanelView& view = event.view;
  CKorvanelDoc& doc = event.doc;
  if (view.lineStartPoint != -1 && q.number != view.lineStartPoint) {
    doc.AddLine(view.lineStartPoint, q.number);
    doc.EndUserAction();
    doc.UpdateAllViews(nullptr, 0);
  }
  view.lineStartPoint = q.number;
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(event.image, q.number, x, y);
  view.anchorPos = view.lastMousePos = view.ImageToWindow(x, y);
}

// The rubber line follows the mouse whether or not a button is held.
void LineTool::Move(const ToolEvent& event) {
  if (event.view.lineStartPoint != -1) event.view.lastMousePos = event.window;
}

void LineTool::RightPress(const ToolEvent& event) {
  event.view.lineStartPoint = -1;
}

RubberFigure LineTool::Rubber(const CKorvanelView& view) const {
  if (view.lineStartPoint == -1) return {};
  return RubberFigure::Line(view.anchorPos, view.lastMousePos);
}

}  // namespace korvanel

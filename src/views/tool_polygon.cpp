// The polygon tool: clicks near points collect up to four corners; the fourth stores the
// quadrilateral, the right button stores three corners as a triangle (third corner repeated).
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"

namespace korvanel {

void PolygonTool::LeftPress(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  const Hit q = NearestPoint(event);
  if (!q.found() || view.pendingCount >= 4) return;
  CKorvanelDoc& doc = event.doc;
  view.pendingPolygon[view.pendingCount] = q.number;
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(event.image, q.number, x, y);
  view.lastMousePos = view.ImageToWindow(x, y);
  ++view.pendingCount;
  if (view.pendingCount < 4) return;
  doc.AddPolygon(event.image, view.pendingPolygon);
  doc.EndUserAction();
  view.pendingCount = 0;
  doc.UpdateAllViews(nullptr, 0);
}

void PolygonTool::Move(const ToolEvent& event) {
  if (event.view.pendingCount > 0) event.view.lastMousePos = event.window;
}

// The triangle stored here ends no action of its own: it joins the next one.
void PolygonTool::RightPress(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  if (view.pendingCount == 3) {
    view.pendingPolygon[3] = view.pendingPolygon[2];
    event.doc.AddPolygon(event.image, view.pendingPolygon);
  }
  view.pendingCount = 0;
}

RubberFigure PolygonTool::Rubber(const CKorvanelView& view) const {
  const CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || view.pendingCount <= 0) return {};
  QVector<QPoint> corners;
  for (int k = 0; k < view.pendingCount && k < 4; ++k) {
    const int point = view.pendingPolygon[k];
    if (!doc->IsPointSet(view.imageNumber, point)) continue;
    double x = NOT_SET, y = NOT_SET;
    doc->GetPoint(view.imageNumber, point, x, y);
    corners << view.ImageToWindow(x, y);
  }
  corners << view.lastMousePos;
  return RubberFigure::Polygon(std::move(corners));
}

}  // namespace korvanel

// The polygon tool: clicks near points collect up to four corners; the fourth stores the
// quadrilateral, the right button stores three corners as a triangle (third corner repeated).
#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"

namespace korvanel {

void PolygonTool::LeftPress(const ToolEvent& event) {
  const Hit q = NearestPoint(event);
  if (!q.found() || cornerCount_ >= 4) return;
  CKorvanelDoc& doc = event.doc;
  corners_[cornerCount_] = q.number;
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(event.image, q.number, x, y);
  mouse_ = event.view.ImageToWindow(x, y);
  ++cornerCount_;
  if (cornerCount_ == 4) {
    doc.AddPolygon(event.image, corners_);
    doc.EndUserAction();
    cornerCount_ = 0;
    doc.UpdateAllViews(nullptr, 0);
  }
  doc.services().status.SetStatusText(CKorvanelDoc::PolygonStep(cornerCount_));
}

void PolygonTool::Move(const ToolEvent& event) {
  if (cornerCount_ > 0) mouse_ = event.window;
}

// The triangle stored here ends no action of its own: it joins the next one.
void PolygonTool::RightPress(const ToolEvent& event) {
  if (cornerCount_ == 3) {
    corners_[3] = corners_[2];
    event.doc.AddPolygon(event.image, corners_);
  }
  cornerCount_ = 0;
  event.doc.services().status.SetStatusText(CKorvanelDoc::PolygonStep(0));
}

RubberFigure PolygonTool::Rubber(const CKorvanelView& view) const {
  const CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || cornerCount_ <= 0) return {};
  QVector<QPoint> corners;
  for (int k = 0; k < cornerCount_ && k < 4; ++k) {
    const int point = corners_[k];
    if (!doc->IsPointSet(view.imageNumber, point)) continue;
    double x = NOT_SET, y = NOT_SET;
    doc->GetPoint(view.imageNumber, point, x, y);
    corners << view.ImageToWindow(x, y);
  }
  corners << mouse_;
  return RubberFigure::Polygon(std::move(corners));
}

}  // namespace korvanel

// The zoom tool: a dragged rectangle fills the window, a click doubles the zoom and a right click
// halves it, both keeping the spot under the mouse.
#include <algorithm>
#include <cstdlib>

#include "views/editing_tools.h"
#include "views/image_view_geometry.h"
#include "views/korvanel_view.h"

namespace korvanel {

void ZoomTool::LeftPress(const ToolEvent& event) {
  band_.Press(event.window);
}

void ZoomTool::Move(const ToolEvent& event) {
  if (event.leftHeld) band_.Stretch(event.window);
}

void ZoomTool::LeftRelease(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  const QPoint anchor = band_.anchor, r = event.window;
  band_.Release(r);
  const QPointF a = view.WindowToImage(QPointF(anchor));
  const double x1 = std::min(a.x(), event.at.x()), x2 = std::max(a.x(), event.at.x());
  const double y1 = std::min(a.y(), event.at.y()), y2 = std::max(a.y(), event.at.y());
  const QSize client = view.viewport()->size();
  double z = 0.0;
  QPoint scroll;
  // More than 10 window pixels both ways is a rectangle; anything less is a click.
  if (std::abs(anchor.x() - r.x()) > 10 && std::abs(anchor.y() - r.y()) > 10) {
    z = std::min(client.width() / (x2 - x1), client.height() / (y2 - y1));
    z = std::min(z, kMaxZoom);
    scroll = {TruncateToInt(x1 * z + 0.5), TruncateToInt(y1 * z + 0.5)};
  } else {
    z = std::min(2.0 * view.zoom, kMaxZoom);
    scroll = {TruncateToInt(x1 * z + 0.5) - anchor.x(), TruncateToInt(y1 * z + 0.5) - anchor.y()};
  }
  view.SetZoom(z);
  view.ScrollTo(scroll);
}

void ZoomTool::RightPress(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  const double z = std::max(view.zoom * 0.5, kMinZoom);
  const QPoint scroll(TruncateToInt(event.at.x() * z + 0.5) - event.window.x(),
                      TruncateToInt(event.at.y() * z + 0.5) - event.window.y());
  view.SetZoom(z);
  view.ScrollTo(scroll);
}

RubberFigure ZoomTool::Rubber(const CKorvanelView&) const {
  return band_.Rubber();
}

}  // namespace korvanel

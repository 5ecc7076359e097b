// The pick tool: a press selects the point, line or polygon under the mouse (in that order of
// preference) or starts a selection band; dragging moves the selected points, or shows the band
// whose release selects everything inside it. Ctrl adds to the selection instead of replacing it.
// The marks of found targets are more precise than a hand: a drag leaves them where they are
// unless the press held Alt, and a mark so moved is the user's from then on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/image_view_geometry.h"
#include "views/korvanel_view.h"
#include "views/tool_geometry.h"

namespace korvanel {
namespace {

// The foot of the perpendicular from (x, y) to the epipolar line of `point` from the
// lowest-numbered other photograph that has it; (x, y) stays when there is no usable line.
void ConstrainToEpipolarLine(const CKorvanelDoc& doc, int image, int point, double& x, double& y) {
  int other = 0;
  for (int j = 1; j <= doc.imageCount && other == 0; ++j) {
    if (j != image && doc.IsPointSet(j, point)) other = j;
  }
  if (other == 0) return;
  double a = NOT_SET, b = NOT_SET;
  doc.EpipolarLine(point, other, image, a, b);
  // No camera gives NOT_SET; a degenerate camera may give infinities or NaN: no line either.
  if (a == NOT_SET || b == NOT_SET || !std::isfinite(a) || !std::isfinite(b)) return;
  const double footX = ((y - b) * a + x) / (a * a + 1.0);
  const double footY = b + a * footX;
  if (!std::isfinite(footX) || !std::isfinite(footY)) return;
  x = footX;
  y = footY;
}

// The window pixel of an image point without rounding, as the drag's repaint rectangle takes it.
QPoint Unrounded(const CKorvanelView& view, double x, double y) {
  const QPoint scroll = view.ScrollOffset();
  return {TruncateToInt(x * view.zoom - scroll.x()), TruncateToInt(y * view.zoom - scroll.y())};
}

// The points drawn together with `point` on this photograph: the other ends of its lines and the
// corners of its polygons.
void CollectNeighbours(const CKorvanelView& view, const CKorvanelDoc& doc, int point,
                       std::vector<QPoint>& out) {
  out.clear();
  const int image = view.imageNumber;
  auto add = [&](int p) {
    if (!doc.IsPointSet(image, p)) return;
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(image, p, x, y);
    out.push_back(Unrounded(view, x, y));
  };
  for (int n = 0; n < doc.lineCount; ++n) {
    const LineRecord& line = doc.lines[n];
    if (line.pointA == point) add(line.pointB);
    if (line.pointB == point) add(line.pointA);
  }
  const bool all = doc.settings.showAllPolygons != 0;
  for (int n = 0; n < doc.polygonCount; ++n) {
    const PolygonRecord& polygon = doc.polygons[n];
    if (polygon.image != image && !all) continue;
    if (std::find(polygon.corners.begin(), polygon.corners.end(), point) == polygon.corners.end()) {
      continue;
    }
    for (int corner : polygon.corners) add(corner);
  }
}

}  // namespace

void PickTool::LeftPress(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  CKorvanelDoc& doc = event.doc;
  ViewSelection& selection = view.selection();
  const double x = event.at.x(), y = event.at.y();
  const Hit point = NearestPoint(event);
  int line = 0, polygon = 0;
  double lineDistance = 1000000.0, polygonDistance = 1000000.0;
  doc.FindNearestLine(event.image, x, y, line, lineDistance);
  doc.FindPolygonAt(event.image, x, y, polygon, polygonDistance);

  banding_ = true;
  movesTargets_ = event.alt;
  if (!event.ctrl) {
    selection.points.Clear(doc.highestPointNumber);
    selection.lines.Clear(doc.lineCount);
    selection.polygons.Clear(doc.polygonCount);
  }
  // A hit is only ever added to the selection by a press, never taken out of it.
  const ProjectSettings& s = doc.settings;
  if (point.found() && s.showPoints != 0) {
    selection.points.Select(point.number);
    banding_ = false;
  } else if (line != 0 && lineDistance < event.tolerance && s.showLines != 0) {
    selection.lines.Select(line);
    banding_ = false;
  } else if (polygon != 0 && polygonDistance < event.tolerance && s.showPolygons != 0) {
    selection.polygons.Select(polygon);
    banding_ = false;
  }
  drag_.Press(event.window);
  view.Redraw();
}

void PickTool::Move(const ToolEvent& event) {
  if (!event.leftHeld) return;
  if (banding_) {
    drag_.Stretch(event.window);
  } else if (!event.ctrl) {
    DragSelectedPoints(event);
  }
}

// Every selected point goes to the mouse (with Shift onto its epipolar line) as a DeletePoint and
// a SetPoint of the action that the release ends, so one Undo takes back the whole drag.
void PickTool::DragSelectedPoints(const ToolEvent& event) {
  CKorvanelView& view = event.view;
  CKorvanelDoc& doc = event.doc;
  const double markerSize = doc.settings.markerSize;
  QRect dirty;
  const NumberSelection& selected = view.selection().points;
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!selected.IsSelected(p)) continue;
    if (doc.IsTargetMark(event.image, p) && !movesTargets_) continue;
    const bool wasSet = doc.IsPointSet(event.image, p);
    double oldX = NOT_SET, oldY = NOT_SET;
    doc.GetPoint(event.image, p, oldX, oldY);
    double x = event.at.x(), y = event.at.y();
    doc.DeletePoint(event.image, p);
    if (event.shift) ConstrainToEpipolarLine(doc, event.image, p, x, y);
    doc.SetPoint(event.image, p, x, y);
    if (!event.shift) {
      CollectNeighbours(view, doc, p, neighbours_);
      dirty |= DragRepaintRect(drag_.mouse, event.window, markerSize, neighbours_);
      // The mark's own old place too: with several points selected, or right after the press,
      // it is not where the mouse was.
      if (wasSet) {
        dirty |= DragRepaintRect(view.ImageToWindow(oldX, oldY), view.ImageToWindow(x, y),
                                 markerSize, {});
      }
    }
    drag_.mouse = event.window;
  }
  // With Shift the epipolar lines are on the window and move with the point.
  if (event.shift) {
    view.Redraw();
  } else if (!dirty.isEmpty()) {
    view.Redraw(dirty);
  }
}

void PickTool::LeftRelease(const ToolEvent& event) {
  if (!banding_) return;
  CKorvanelView& view = event.view;
  CKorvanelDoc& doc = event.doc;
  drag_.Release(event.window);
  const QPointF a = view.WindowToImage(QPointF(drag_.anchor));
  const double x1 = a.x(), y1 = a.y(), x2 = event.at.x(), y2 = event.at.y();
  const ProjectSettings& s = doc.settings;
  // Inside is selected; outside is deselected unless Ctrl adds to the selection.
  auto decide = [&](NumberSelection& selection, int number, bool inside) {
    if (inside || !event.ctrl) selection.Set(number, inside);
  };
  ViewSelection& selection = view.selection();
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    decide(selection.points, p,
           s.showPoints != 0 && doc.PointInRect(event.image, p, x1, y1, x2, y2));
  }
  for (int n = 1; n <= doc.lineCount; ++n) {
    decide(selection.lines, n, s.showLines != 0 && doc.LineInRect(event.image, n, x1, y1, x2, y2));
  }
  for (int n = 1; n <= doc.polygonCount; ++n) {
    decide(selection.polygons, n,
           s.showPolygons != 0 && doc.PolygonInRect(event.image, n, x1, y1, x2, y2));
  }
  view.Redraw();
}

RubberFigure PickTool::Rubber(const CKorvanelView&) const {
  return banding_ ? drag_.Rubber() : RubberFigure{};
}

}  // namespace korvanel

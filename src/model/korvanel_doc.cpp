/*
 * Answers the document's questions about marks, lines, polygons and computed world points: which
 * one lies nearest a position, which lie in a rectangle, how long a distance is. Numbers are
 * 1-based throughout and stored at index number - 1. Getters given a number out of range leave
 * their output arguments as they were, so callers check first or initialise them. Hit tests start
 * from a huge distance and lower it when something matches. Lengths run from WorldDistance through
 * ScaleFactor to ModelDistance, where unset points end as nullopt.
 */
#include "model/korvanel_doc.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "image/raster_image.h"

namespace korvanel {
namespace {

// Start distance of the searches. Their comparison is strict, so a mark this far away or farther
// counts as not found.
constexpr double kNothingFound = 1000000.0;

void Order(double& a, double& b) {
  if (b < a) std::swap(a, b);
}

// The corners may come in any order and the border counts as inside: corners (50, 40) and (10, 20)
// give x 10..50 and y 20..40. The parameters are copies, so sorting them leaves the caller's
// values alone.
bool Inside(double x, double y, double x1, double y1, double x2, double y2) {
  Order(x1, x2);
  Order(y1, y2);
  return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

}  // namespace

ModelFrame::ModelFrame() : rotation(3, 3), translation(3, 1) {
  for (int k = 1; k <= 3; ++k) {
    rotation.Set(k, k, 1.0);
    translation.Set(k, 1, 1.0);
  }
}

CKorvanelDoc::CKorvanelDoc(const Services& services)
    : Document(services), lines(MAX_LINES), polygons(MAX_POLYGONS), worldPoints(MAX_POINT_NUMBER) {
  // The same value RemoveImage puts into the slot it empties at the end.
  focalLengthsMm.fill(50.0);
}

CKorvanelDoc::~CKorvanelDoc() = default;

// Built on the first call, so a document that never calculates has none.
CalcWorkspace& CKorvanelDoc::Workspace() {
  if (!workspace_)
    workspace_ = std::make_unique<CalcWorkspace>(&services().pump, &services().status);
  return *workspace_;
}

bool CKorvanelDoc::IsPointSet(int image, int point) const {
  if (image < 1 || image > imageCount || point < 1 || point > highestPointNumber) return false;
  // x alone decides whether a mark exists; y is not looked at.
  return marks.At(image, point).x != NOT_SET;
}

// An unmarked point within the range still overwrites x and y, with the unset values of its cell;
// IsPointSet tells the two apart.
void CKorvanelDoc::GetPoint(int image, int point, double& x, double& y) const {
  if (image < 1 || image > imageCount || point < 1 || point > highestPointNumber) return;
  const ImagePoint& cell = marks.At(image, point);
  x = cell.x;
  y = cell.y;
}

// Cuts the row at the highest point number in use, so that searches skip the unused tail. It may
// be shorter still, hence callers go by its size. The image number is not checked here; both
// callers do so first.
std::span<const ImagePoint> CKorvanelDoc::MarkRow(int image) const {
  const std::span<const ImagePoint> row = marks.Row(image);
  return row.first(std::min(row.size(), static_cast<std::size_t>(highestPointNumber)));
}

// When no mark qualifies, point keeps its old value and only distance shows it. Of equally near
// marks the lowest number wins.
void CKorvanelDoc::FindNearestPoint(int image, double x, double y, int& point,
                                    double& distance) const {
  distance = kNothingFound;
  if (image < 1 || image > imageCount) return;
  const std::span<const ImagePoint> cells = MarkRow(image);
  for (int p = 1; p <= static_cast<int>(cells.size()); ++p) {
    const ImagePoint& cell = cells[p - 1];
    if (cell.x == NOT_SET) continue;
    const double dx = cell.x - x, dy = cell.y - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < distance) {
      distance = d;
      point = p;
    }
  }
}

bool CKorvanelDoc::PointInRect(int image, int point, double x1, double y1, double x2,
                               double y2) const {
  if (!IsPointSet(image, point)) return false;
  const ImagePoint& cell = marks.At(image, point);
  return Inside(cell.x, cell.y, x1, y1, x2, y2);
}

void CKorvanelDoc::GetLine(int line, int& pointA, int& pointB) const {
  if (line < 1 || line > lineCount) return;
  pointA = lines[line - 1].pointA;
  pointB = lines[line - 1].pointB;
}

// Projects P onto AB as the fraction t, then holds t within 0..1 so that beyond an end the
// distance is to that end. For A (0, 0), B (10, 0) and P (13, 4), t = 1.3 becomes 1, leaving dx =
// 3, dy = 4 and a distance of 5.
double DistanceToSegment(double ax, double ay, double bx, double by, double px, double py) {
  double t = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
             ((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  // Written as a negation because every ordered comparison with NaN is false; t < 0.0 would let
  // NaN through into the result.
  if (!(t >= 0.0)) t = 0.0;  // also the 0/0 of a zero-length segment
  if (t > 1.0) t = 1.0;
  const double dx = px - ax - t * (bx - ax), dy = py - ay - t * (by - ay);
  return std::sqrt(dx * dx + dy * dy);
}

void CKorvanelDoc::FindNearestLine(int image, double x, double y, int& line,
                                   double& distance) const {
  distance = kNothingFound;
  for (int n = 1; n <= lineCount; ++n) {
    const LineRecord& l = lines[n - 1];
    // Also covers an image number out of range, which this method does not test itself.
    if (!IsPointSet(image, l.pointA) || !IsPointSet(image, l.pointB)) continue;
    const ImagePoint& a = marks.At(image, l.pointA);
    const ImagePoint& b = marks.At(image, l.pointB);
    const double d = DistanceToSegment(a.x, a.y, b.x, b.y, x, y);
    if (d < distance) {
      distance = d;
      line = n;
    }
  }
}

bool CKorvanelDoc::LineInRect(int image, int line, double x1, double y1, double x2,
                              double y2) const {
  if (line < 1 || line > lineCount) return false;
  const LineRecord& l = lines[line - 1];
  // A rectangle is convex, so with both ends inside the whole line is. A line that merely passes
  // through does not count.
  return PointInRect(image, l.pointA, x1, y1, x2, y2) &&
         PointInRect(image, l.pointB, x1, y1, x2, y2);
}

void CKorvanelDoc::GetPolygon(int polygon, int& image, std::array<int, 4>& corners) const {
  if (polygon < 1 || polygon > polygonCount) return;
  image = polygons[polygon - 1].image;
  corners = polygons[polygon - 1].corners;
}

// Tests by scan line: the row at y is cut with the four edges, and x must lie between a pair of
// sorted crossings. For the square (0, 0), (10, 0), (10, 10), (0, 10) and y = 5, the crossings are
// 0 and 10, so x = 4 hits. A hit reports distance 0, as there is no nearness to a polygon, only
// inside or not.
void CKorvanelDoc::FindPolygonAt(int image, double x, double y, int& polygon,
                                 double& distance) const {
  distance = kNothingFound;
  if (image < 1 || image > imageCount) return;
  const std::span<const ImagePoint> cells = MarkRow(image);
  auto marked = [&](int p) {
    // The cast turns p = 0 or a negative p into a huge index, so one comparison rejects both ends
    // of the range.
    return static_cast<std::size_t>(p - 1) < cells.size() && cells[p - 1].x != NOT_SET;
  };
  for (int n = 1; n <= polygonCount; ++n) {
    const PolygonRecord& poly = polygons[n - 1];
    // Only an owned polygon can be reported, so the others need no crossing test.
    if (poly.image != image) continue;
    const std::array<int, 4>& q = poly.corners;
    if (!(marked(q[0]) && marked(q[1]) && marked(q[2]) && marked(q[3]))) continue;
    // The first corner is repeated at the end so that edge k = 3 closes the polygon.
    const ImagePoint* c[5] = {&cells[q[0] - 1], &cells[q[1] - 1], &cells[q[2] - 1],
                              &cells[q[3] - 1], &cells[q[0] - 1]};
    // No edge is crossed by a row outside the corners' vertical extent: an exact early out.
    const double minY = std::min(std::min(c[0]->y, c[1]->y), std::min(c[2]->y, c[3]->y));
    const double maxY = std::max(std::max(c[0]->y, c[1]->y), std::max(c[2]->y, c[3]->y));
    if (y < minY || y > maxY) continue;

    double crossings[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
      const double x0 = c[k]->x, y0 = c[k]->y, x1 = c[k + 1]->x, y1 = c[k + 1]->y;
      // A horizontal edge would divide by zero below; its neighbours supply the crossings at its
      // ends.
      if (y0 == y1) continue;
      if (!((y0 <= y && y <= y1) || (y1 <= y && y <= y0))) continue;
      const double xc = x0 + (y - y0) / (y1 - y0) * (x1 - x0);
      // Sorted insert; an equal crossing goes before the existing one.
      int at = count;
      while (at > 0 && crossings[at - 1] >= xc) {
        crossings[at] = crossings[at - 1];
        --at;
      }
      crossings[at] = xc;
      ++count;
    }
    // With four crossings, as a concave polygon can have, the gap between the second and third
    // lies outside.
    for (int k = 0; k + 1 < count; k += 2) {
      if (crossings[k] <= x && x <= crossings[k + 1]) {
        // The loop goes on after a hit, so where polygons overlap the highest number is reported.
        polygon = n;
        distance = 0.0;
      }
    }
  }
}

bool CKorvanelDoc::PolygonInRect(int image, int polygon, double x1, double y1, double x2,
                                 double y2) const {
  if (polygon < 1 || polygon > polygonCount) return false;
  const PolygonRecord& poly = polygons[polygon - 1];
  if (poly.image != image) return false;
  for (int corner : poly.corners) {
    // An unmarked corner fails here too, since PointInRect refuses it.
    if (!PointInRect(image, corner, x1, y1, x2, y2)) return false;
  }
  return true;
}

bool CKorvanelDoc::IsWorldPointSet(int point) const {
  // Bounded by the size of the table, not by highestPointNumber as the marks are.
  return point >= 1 && point <= MAX_POINT_NUMBER && worldPoints[point - 1].x != NOT_SET;
}

void CKorvanelDoc::GetWorldPoint(int point, double& x, double& y, double& z) const {
  if (point < 1 || point > MAX_POINT_NUMBER) return;
  const WorldPoint& w = worldPoints[point - 1];
  x = w.x;
  y = w.y;
  z = w.z;
}

void CKorvanelDoc::GetWorldPointWithSigmas(int point, double& x, double& y, double& z,
                                           double& sigmaX, double& sigmaY, double& sigmaZ) const {
  if (point < 1 || point > MAX_POINT_NUMBER) return;
  const WorldPoint& w = worldPoints[point - 1];
  x = w.x;
  y = w.y;
  z = w.z;
  sigmaX = w.sigmaX;
  sigmaY = w.sigmaY;
  sigmaZ = w.sigmaZ;
}

std::optional<double> CKorvanelDoc::WorldDistance(int pointA, int pointB) const {
  if (!IsWorldPointSet(pointA) || !IsWorldPointSet(pointB)) return std::nullopt;
  const WorldPoint& a = worldPoints[pointA - 1];
  const WorldPoint& b = worldPoints[pointB - 1];
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool CKorvanelDoc::HasUsableScaleLine() const {
  if (scaleLine < 1 || scaleLine > lineCount) return false;
  const LineRecord& l = lines[scaleLine - 1];
  const std::optional<double> d = WorldDistance(l.pointA, l.pointB);
  // Two ends at the same place would make ScaleFactor divide by zero.
  return d && *d > 0.0;
}

double CKorvanelDoc::ScaleFactor() const {
  if (adjustedFrame) return adjustedFrame->scale;
  if (const ControlFit fit = FitControl(*this); fit.transform) return fit.transform->scale;
  if (const std::optional<double> distances = ScaleFromDistances(*this)) return *distances;
  if (!HasUsableScaleLine()) return 1000.0;
  const LineRecord& l = lines[scaleLine - 1];
  // HasUsableScaleLine has just shown that this distance exists and is above zero, so the
  // dereference and the division hold.
  return scaleLength / *WorldDistance(l.pointA, l.pointB);
}

std::optional<double> CKorvanelDoc::ModelDistance(int pointA, int pointB) const {
  const std::optional<double> distance = WorldDistance(pointA, pointB);
  if (!distance) return std::nullopt;
  const double length = ScaleFactor() * *distance;
  if (!std::isfinite(length)) return std::nullopt;
  return length;
}

// A coordinate that is not finite leaves the stored point as it was. A sigma that is not finite
// only becomes NOT_SET, and the coordinates are still taken, so readers must expect a set point
// with unset sigmas.
void CKorvanelDoc::SetWorldPoint(int point, const double& x, const double& y, const double& z,
                                 const double& sigmaX, const double& sigmaY, const double& sigmaZ) {
  if (point >= 1 && point <= MAX_POINT_NUMBER && std::isfinite(x) && std::isfinite(y) &&
      std::isfinite(z)) {
    auto finiteOrUnset = [](double v) { return std::isfinite(v) ? v : NOT_SET; };
    worldPoints[point - 1] =
        WorldPoint{x, y, z, finiteOrUnset(sigmaX), finiteOrUnset(sigmaY), finiteOrUnset(sigmaZ)};
  }
  SetModifiedFlag();
}

}  // namespace korvanel

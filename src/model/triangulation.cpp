#include "model/triangulation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// A triangle of the working list with its circumcircle, worked out once when the triangle is
// made: every later insertion tests against it, and the same expressions give the same bits.
struct WorkingTriangle {
  TriangulationTriangle corners;
  double ux = 0.0, uy = 0.0;  // circumcentre
  double radius2 = 0.0;       // squared distance from the centre to the second corner
  bool flat = false;          // collinear corners: nothing is ever inside
};

// With P1 = second corner, P2 = third, P3 = first:
//   det = (y3 - y2)(x2 - x1) - (x3 - x2)(y2 - y1)
//   s1  = (y2 - y1)(y1 + y2)/2 + (x2 - x1)(x1 + x2)/2
//   s2  = (x3 - x2)(x2 + x3)/2 + (y3 - y2)(y2 + y3)/2
//   ux  = ((y3 - y2) s1 - (y2 - y1) s2) / det,  uy = ((x2 - x1) s2 - (x3 - x2) s1) / det
WorkingTriangle MakeTriangle(std::span<const TriangulationVertex> v, int first, int second,
                             int third) {
  WorkingTriangle t;
  t.corners = {first, second, third};
  const double x1 = v[second].x, y1 = v[second].y;
  const double x2 = v[third].x, y2 = v[third].y;
  const double x3 = v[first].x, y3 = v[first].y;
  const double det = (y3 - y2) * (x2 - x1) - (x3 - x2) * (y2 - y1);
  if (det == 0.0) {
    t.flat = true;
    return t;
  }
  const double s1 = (y2 - y1) * (y1 + y2) / 2.0 + (x2 - x1) * (x1 + x2) / 2.0;
  const double s2 = (x3 - x2) * (x2 + x3) / 2.0 + (y3 - y2) * (y2 + y3) / 2.0;
  t.ux = ((y3 - y2) * s1 - (y2 - y1) * s2) / det;
  t.uy = ((x2 - x1) * s2 - (x3 - x2) * s1) / det;
  t.radius2 = (x1 - t.ux) * (x1 - t.ux) + (y1 - t.uy) * (y1 - t.uy);
  return t;
}

bool InsideCircle(const WorkingTriangle& t, const TriangulationVertex& p) {
  if (t.flat) return false;
  return t.radius2 > (p.x - t.ux) * (p.x - t.ux) + (p.y - t.uy) * (p.y - t.uy);
}

using Edge = std::pair<int, int>;

bool SameEdge(const Edge& a, const Edge& b) {
  return (a.first == b.first && a.second == b.second) ||
         (a.first == b.second && a.second == b.first);
}

}  // namespace

std::vector<TriangulationTriangle> DelaunayTriangles(
    std::span<const TriangulationVertex> vertices) {
  std::vector<TriangulationTriangle> result;
  if (vertices.size() < 3) return result;
  std::vector<WorkingTriangle> triangles{MakeTriangle(vertices, 0, 1, 2)};
  std::vector<Edge> edges;
  const int count = static_cast<int>(vertices.size());
  for (int w = 3; w < count; ++w) {
    const TriangulationVertex& p = vertices[w];
    // Triangles whose circumcircle holds w leave the list, the others close up in order; their
    // edges outline the cavity.
    edges.clear();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const WorkingTriangle& t = triangles[k];
      if (InsideCircle(t, p)) {
        edges.emplace_back(t.corners.first, t.corners.second);
        edges.emplace_back(t.corners.second, t.corners.third);
        edges.emplace_back(t.corners.third, t.corners.first);
      } else {
        if (kept != k) triangles[kept] = t;
        ++kept;
      }
    }
    triangles.resize(kept);
    // An edge shared by two removed triangles is inside the cavity; the others meet w.
    for (std::size_t i = 0; i < edges.size(); ++i) {
      bool shared = false;
      for (std::size_t j = 0; j < edges.size() && !shared; ++j) {
        shared = j != i && SameEdge(edges[i], edges[j]);
      }
      if (!shared) triangles.push_back(MakeTriangle(vertices, w, edges[i].first, edges[i].second));
    }
  }
  result.reserve(triangles.size());
  for (const WorkingTriangle& t : triangles) result.push_back(t.corners);
  return result;
}

// With d1 = b - a, d2 = c - b, d3 = a - c each c_k is minus the cosine of one interior angle, so
// "every angle above the threshold" is c_k > -cos(threshold) for all three.
bool AnglesAboveThreshold(const TriangulationVertex& a, const TriangulationVertex& b,
                          const TriangulationVertex& c, double thresholdDegrees) {
  const double q = -std::cos(thresholdDegrees * 0.0174532925);
  const double d1x = b.x - a.x, d1y = b.y - a.y;
  const double d2x = c.x - b.x, d2y = c.y - b.y;
  const double d3x = a.x - c.x, d3y = a.y - c.y;
  const double l1 = std::sqrt(d1x * d1x + d1y * d1y);
  const double l2 = std::sqrt(d2x * d2x + d2y * d2y);
  const double l3 = std::sqrt(d3x * d3x + d3y * d3y);
  const double c1 = (d1x * d2x + d1y * d2y) / (l1 * l2);
  const double c2 = (d2x * d3x + d2y * d3y) / (l2 * l3);
  const double c3 = (d1x * d3x + d1y * d3y) / (l1 * l3);
  // A zero-length edge gives NaN, which fails every comparison.
  return c1 > q && c2 > q && c3 > q;
}

TriangulationOutcome TriangulatePoints(CKorvanelDoc& doc, int image,
                                       std::span<const std::uint8_t> selectedPoints) {
  const int n = doc.highestPointNumber;
  std::vector<int> numbers;
  const int last = std::min<int>(n, static_cast<int>(selectedPoints.size()));
  for (int p = 1; p <= last; ++p) {
    if (selectedPoints[p - 1] != 0 && doc.IsPointSet(image, p)) numbers.push_back(p);
  }
  if (numbers.empty()) return TriangulationOutcome::kNoPoints;
  // SetPoint would drop helper numbers above the limit and the insertion would read nothing.
  if (n + 3 > MAX_POINT_NUMBER) return TriangulationOutcome::kNoFreeNumbers;

  // Vertex k >= 3 is numbers[k - 3]; vertices 0, 1, 2 are the helper points n + 1 .. n + 3.
  std::vector<TriangulationVertex> vertices(numbers.size() + 3);
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    TriangulationVertex& v = vertices[k + 3];
    doc.GetPoint(image, numbers[k], v.x, v.y);
    if (k == 0) {
      minX = maxX = v.x;
      minY = maxY = v.y;
    } else {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
    }
  }
  const TriangulationVertex enclosing[3] = {
      {100.0 * minX - 99.0 * maxX, 4.0 * minY - 3.0 * maxY},
      {100.0 * minX - 99.0 * maxX, 4.0 * maxY - 3.0 * minY},
      {100.0 * maxX - 99.0 * minX, (maxY + minY) * 0.5},
  };
  for (int k = 0; k < 3; ++k) {
    doc.SetPoint(image, n + 1 + k, enclosing[k].x, enclosing[k].y);
    doc.GetPoint(image, n + 1 + k, vertices[k].x, vertices[k].y);
  }

  auto number = [&](int vertex) { return vertex < 3 ? n + 1 + vertex : numbers[vertex - 3]; };
  const double threshold = doc.settings.triangulationThreshold;
  for (const TriangulationTriangle& t : DelaunayTriangles(vertices)) {
    if (t.first < 3 || t.second < 3 || t.third < 3) continue;
    if (!AnglesAboveThreshold(vertices[t.first], vertices[t.second], vertices[t.third],
                              threshold)) {
      continue;
    }
    const int third = number(t.third);
    doc.AddPolygon(image, {number(t.first), number(t.second), third, third});
  }

  for (int k = 3; k >= 1; --k) doc.DeletePoint(image, n + k);
  doc.EndUserAction();
  return TriangulationOutcome::kDone;
}

}  // namespace korvanel

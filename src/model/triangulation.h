// Tools > Triangulate points: the points selected on one photograph are covered with Delaunay
// triangles (Bowyer-Watson, incremental insertion in image coordinates), thin triangles are
// dropped, and each kept triangle becomes a polygon of that photograph with its third corner
// repeated: (first, second, third, third).
//
// The insertion starts from one enclosing triangle of three helper points, numbered n + 1 .. n + 3
// after the highest point number n; they are set on the photograph for the run and deleted after
// it, and their numbers stay used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvanel {

class CKorvanelDoc;

struct TriangulationVertex {
  double x = 0.0;  // image pixels
  double y = 0.0;
};

// Corners as indices into the vertex list, in the order the insertion made them.
struct TriangulationTriangle {
  int first = 0;
  int second = 0;
  int third = 0;
};

// The triangle list after inserting vertices[3], vertices[4], ... in order into the triangle
// (0, 1, 2). A vertex lies inside a triangle's circumcircle only strictly; a vertex on the circle
// and every vertex against collinear corners count as outside. The list keeps its order when
// triangles leave it; new ones go to its end.
std::vector<TriangulationTriangle> DelaunayTriangles(std::span<const TriangulationVertex> vertices);

// True when every interior angle of the triangle is greater than thresholdDegrees; a triangle
// with coinciding corners has none.
bool AnglesAboveThreshold(const TriangulationVertex& a, const TriangulationVertex& b,
                          const TriangulationVertex& c, double thresholdDegrees);

enum class TriangulationOutcome {
  kDone,           // the polygons are stored (maybe none) and one user action ended
  kNoPoints,       // no selected point is set on the photograph: nothing changed
  kNoFreeNumbers,  // n + 3 would pass the last point number: nothing changed
};

inline constexpr const char* kNoFreeNumbersMessage =
    "Cannot triangulate: three free point numbers are needed after the highest one in use, and "
    "point numbers end at 5000.";

// Triangulates the points selected in selectedPoints (indexed by point number - 1) that are set on
// photograph `image`, with the project's triangulationThreshold. Records undo as one action and
// advances actionCounter; redraws nothing.
TriangulationOutcome TriangulatePoints(CKorvanelDoc& doc, int image,
                                       std::span<const std::uint8_t> selectedPoints);

}  // namespace korvanel

// The model frame: the user's origin and axis lines turn solver coordinates into model ones.
//
// The solver frame is a mirror image of the world: image y runs down while camera y runs up. The
// model frame is therefore built on (X, Y, -Z) of the solver frame, the flip the exports have
// always made, so that model coordinates are right-handed as the photographed object is.
//
// The frame is built, not fitted (the "3-2-1" frame of surveying): the origin lands on (0, 0, 0)
// exactly, the first axis line lies on its axis and the second in the plane of the two axes. A
// least-squares fit would spread the lines' small non-perpendicularity over all three.
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

using Vector3 = std::array<double, 3>;

Vector3 Flipped(const WorldPoint& w) {
  return {w.x, w.y, -w.z};
}

double Distance(const Vector3& a, const Vector3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

double Dot(const Vector3& a, const Vector3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool Normalise(Vector3& v) {
  const double n = std::sqrt(Dot(v, v));
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  for (double& c : v) c /= n;
  return true;
}

// R * p, summed in one order so that the translation -R * origin cancels it to the last bit.
Vector3 Rotated(const Matrix& r, const Vector3& p) {
  Vector3 out{};
  for (int i = 1; i <= 3; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= 3; ++k) sum += r.Get(i, k) * p[k - 1];
    out[i - 1] = sum;
  }
  return out;
}

struct AxisLine {
  int axis;           // 0, 1, 2 for X, Y, Z
  Vector3 direction;  // from the end nearer the origin to the farther one
};

}  // namespace

void CKorvanelDoc::ComputeModelFrame() {
  modelFrame = ComputedModelFrame();
}

ModelFrame CKorvanelDoc::ComputedModelFrame() const {
  ModelFrame frame = modelFrame;
  const int axes[3] = {xAxisLine, yAxisLine, zAxisLine};

  // A chosen origin point with a world point is the origin; otherwise the highest point number
  // that ends at least two of the axis lines.
  int origin = 0;
  if (originPoint >= 1 && originPoint <= highestPointNumber && IsWorldPointSet(originPoint)) {
    origin = originPoint;
  } else {
    std::vector<int> ends(MAX_POINT_NUMBER + 1, 0);
    for (int axis : axes) {
      if (axis < 1 || axis > lineCount) continue;
      const LineRecord& l = lines[axis - 1];
      if (l.pointA >= 1 && l.pointA <= MAX_POINT_NUMBER) ++ends[l.pointA];
      if (l.pointB != l.pointA && l.pointB >= 1 && l.pointB <= MAX_POINT_NUMBER) ++ends[l.pointB];
    }
    for (int p = MAX_POINT_NUMBER; p >= 1 && origin == 0; --p)
      if (ends[p] >= 2) origin = p;
  }
  if (origin == 0) return frame;
  const bool chosen = origin == originPoint;
  const Vector3 m = Flipped(worldPoints[origin - 1]);

  // Only the first two axis lines in the order X, Y, Z count; a third axis follows from them.
  std::vector<AxisLine> found;
  for (int k = 0; k < 3 && found.size() < 2; ++k) {
    const int axis = axes[k];
    if (axis < 1 || axis > lineCount) continue;
    const LineRecord& l = lines[axis - 1];
    if (!chosen && l.pointA != origin && l.pointB != origin) continue;
    if (l.pointA < 1 || l.pointA > MAX_POINT_NUMBER || l.pointB < 1 || l.pointB > MAX_POINT_NUMBER)
      continue;
    Vector3 nearEnd = Flipped(worldPoints[l.pointA - 1]);
    Vector3 farEnd = Flipped(worldPoints[l.pointB - 1]);
    if (Distance(nearEnd, m) > Distance(farEnd, m)) std::swap(nearEnd, farEnd);
    found.push_back({k, {farEnd[0] - nearEnd[0], farEnd[1] - nearEnd[1], farEnd[2] - nearEnd[2]}});
  }
  if (found.size() < 2) return frame;

  // Gram-Schmidt: the first axis along its line, the second along the part of its line at right
  // angles to the first (so the line's far end has a positive coordinate on it), the third
  // right-handed, e[c] = e[c + 1] x e[c + 2] with the indices cyclic. Lines of no length, or
  // parallel ones, give no directions: the frame stays as it was.
  const int a = found[0].axis;
  const int b = found[1].axis;
  const int c = 3 - a - b;
  std::array<Vector3, 3> e{};
  e[a] = found[0].direction;
  if (!Normalise(e[a])) return frame;
  e[b] = found[1].direction;
  const double along = Dot(e[b], e[a]);
  for (int k = 0; k < 3; ++k) e[b][k] -= along * e[a][k];
  if (!Normalise(e[b])) return frame;
  e[c] = Cross(e[(c + 1) % 3], e[(c + 2) % 3]);

  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) frame.rotation.Set(i + 1, j + 1, e[i][j]);
  const Vector3 turned = Rotated(frame.rotation, m);
  for (int i = 0; i < 3; ++i) frame.translation.Set(i + 1, 1, -turned[i]);
  return frame;
}

void CKorvanelDoc::ToModelFrame(double& x, double& y, double& z) const {
  korvanel::ToModelFrame(modelFrame, x, y, z);
}

void ToModelFrame(const ModelFrame& frame, double& x, double& y, double& z) {
  const Vector3 turned = Rotated(frame.rotation, {x, y, -z});
  x = turned[0] + frame.translation.Get(1, 1);
  y = turned[1] + frame.translation.Get(2, 1);
  z = turned[2] + frame.translation.Get(3, 1);
}

void CKorvanelDoc::SetXAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != xAxisLine) {
    xAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetYAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != yAxisLine) {
    yAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetZAxisLine(int line) {
  if (line >= 1 && line <= lineCount && line != zAxisLine) {
    zAxisLine = line;
    SetModifiedFlag();
  }
}

void CKorvanelDoc::SetOriginPoint(int point) {
  if (point >= 1 && point <= highestPointNumber && point != originPoint) {
    originPoint = point;
    SetModifiedFlag();
  }
}

}  // namespace korvanel

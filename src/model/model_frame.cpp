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
#include "solver/small_geometry.h"

namespace korvanel {
namespace {

Point3 Flipped(const WorldPoint& w) {
  return {w.x, w.y, -w.z};
}

bool Normalise(Point3& v) {
  const double n = Norm(v);
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  v = v / n;
  return true;
}

// R * p, summed in one order so that the translation -R * origin cancels it to the last bit.
Point3 Rotated(const Matrix& r, const Point3& p) {
  const auto row = [&](int i) {
    double sum = 0.0;
    sum += r.Get(i, 1) * p.x;
    sum += r.Get(i, 2) * p.y;
    sum += r.Get(i, 3) * p.z;
    return sum;
  };
  return {row(1), row(2), row(3)};
}

struct AxisLine {
  int axis;          // 0, 1, 2 for X, Y, Z
  Point3 direction;  // from the end nearer the origin to the farther one
};

}  // namespace

void CKorvanelDoc::ComputeModelFrame() {
  axisFrame_ = AxisModelFrame();
  modelFrame = ComputedModelFrame();
}

ModelFrame CKorvanelDoc::ComputedModelFrame() const {
  ModelFrame frame;
  if (adjustedFrame) {
    // The identity rotation: the adjusted solver frame is the control frame, Z turned.
    frame.translation.Set(1, 1, adjustedFrame->cx / adjustedFrame->scale);
    frame.translation.Set(2, 1, adjustedFrame->cy / adjustedFrame->scale);
    frame.translation.Set(3, 1, adjustedFrame->cz / adjustedFrame->scale);
    return frame;
  }
  // Control points, where they carry a frame, make it; ScaleFactor is then the fit's scale.
  if (const ControlFit fit = FitControl(*this); fit.transform) {
    frame.rotation = fit.transform->rotation;
    for (int i = 1; i <= 3; ++i)
      frame.translation.Set(i, 1, fit.transform->translation.Get(i, 1) / fit.transform->scale);
    return frame;
  }
  return AxisModelFrame();
}

ModelFrame CKorvanelDoc::AxisModelFrame() const {
  ModelFrame frame = axisFrame_;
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
  const Point3 m = Flipped(worldPoints[origin - 1]);

  // Only the first two axis lines in the order X, Y, Z count; a third axis follows from them.
  std::vector<AxisLine> found;
  for (int k = 0; k < 3 && found.size() < 2; ++k) {
    const int axis = axes[k];
    if (axis < 1 || axis > lineCount) continue;
    const LineRecord& l = lines[axis - 1];
    if (!chosen && l.pointA != origin && l.pointB != origin) continue;
    if (l.pointA < 1 || l.pointA > MAX_POINT_NUMBER || l.pointB < 1 || l.pointB > MAX_POINT_NUMBER)
      continue;
    Point3 nearEnd = Flipped(worldPoints[l.pointA - 1]);
    Point3 farEnd = Flipped(worldPoints[l.pointB - 1]);
    if (Norm(nearEnd - m) > Norm(farEnd - m)) std::swap(nearEnd, farEnd);
    found.push_back({k, farEnd - nearEnd});
  }
  if (found.size() < 2) return frame;

  // Gram-Schmidt: the first axis along its line, the second along the part of its line at right
  // angles to the first (so the line's far end has a positive coordinate on it), the third
  // right-handed, e[c] = e[c + 1] x e[c + 2] with the indices cyclic. Lines of no length, or
  // parallel ones, give no directions: the frame stays as it was.
  const int a = found[0].axis;
  const int b = found[1].axis;
  const int c = 3 - a - b;
  std::array<Point3, 3> e{};
  e[a] = found[0].direction;
  if (!Normalise(e[a])) return frame;
  e[b] = found[1].direction - Dot(found[1].direction, e[a]) * e[a];
  if (!Normalise(e[b])) return frame;
  e[c] = Cross(e[(c + 1) % 3], e[(c + 2) % 3]);

  for (int i = 0; i < 3; ++i) {
    frame.rotation.Set(i + 1, 1, e[i].x);
    frame.rotation.Set(i + 1, 2, e[i].y);
    frame.rotation.Set(i + 1, 3, e[i].z);
  }
  const Point3 turned = Rotated(frame.rotation, m);
  frame.translation.Set(1, 1, -turned.x);
  frame.translation.Set(2, 1, -turned.y);
  frame.translation.Set(3, 1, -turned.z);
  return frame;
}

void CKorvanelDoc::ToModelFrame(double& x, double& y, double& z) const {
  korvanel::ToModelFrame(modelFrame, x, y, z);
}

void ToModelFrame(const ModelFrame& frame, double& x, double& y, double& z) {
  const Point3 turned = Rotated(frame.rotation, {x, y, -z});
  x = turned.x + frame.translation.Get(1, 1);
  y = turned.y + frame.translation.Get(2, 1);
  z = turned.z + frame.translation.Get(3, 1);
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

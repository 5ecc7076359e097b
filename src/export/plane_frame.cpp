#include "export/plane_frame.h"

#include <cmath>
#include <limits>

#include "solver/matrix.h"
#include "solver/small_geometry.h"

namespace korvanel {
namespace {

bool Finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The corner's coordinates along U and V: D = Pk - O, D' = D - (D.n) n.
TexturePosition FramePosition(const PlaneFrame& frame, const Point3& corner) {
  const Point3 d = corner - frame.origin;
  const Point3 inPlane = d - Dot(d, frame.normal) * frame.normal;
  return {Dot(inPlane, frame.u), Dot(inPlane, frame.v)};
}

}  // namespace

Plane FitPlane(std::span<const Point3> points) {
  if (points.empty()) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  const int n = static_cast<int>(points.size());
  Matrix a(n, 3);
  Matrix e(n, 1);
  for (int k = 1; k <= n; ++k) {
    const Point3& p = points[k - 1];
    a.Set(k, 1, p.x);
    a.Set(k, 2, p.y);
    a.Set(k, 3, p.z);
    e.Set(k, 1, -1.0);
  }
  const Matrix at = a.Transpose();
  const Matrix ate = at * e;
  const Matrix ata = at * a;
  const Matrix abc = ata.Inverse() * ate;
  const double x = abc.Get(1, 1), y = abc.Get(2, 1), z = abc.Get(3, 1);
  const double length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length, 1.0 / length};
}

PlaneFrame ComputePlaneFrame(const std::array<Point3, 4>& corners, const Plane& plane) {
  PlaneFrame frame;
  frame.normal = {plane.a, plane.b, plane.c};
  // Qk = Pk - ek n with ek = n.Pk + d, the corner dropped onto the plane.
  auto onPlane = [&](const Point3& p) {
    const double e = Dot(frame.normal, p) + plane.d;
    return p - e * frame.normal;
  };
  frame.origin = onPlane(corners[0]);
  const Point3 toSecond = onPlane(corners[1]) - frame.origin;
  const double length = Norm(toSecond);
  frame.u = toSecond / length;
  frame.v = Cross(frame.normal, frame.u);
  for (const Point3& corner : corners) {
    const TexturePosition p = FramePosition(frame, corner);
    if (p.s < frame.minU) frame.minU = p.s;
    if (p.s > frame.maxU) frame.maxU = p.s;
    if (p.t < frame.minV) frame.minV = p.t;
    if (p.t > frame.maxV) frame.maxV = p.t;
  }
  return frame;
}

TexturePosition TextureCoordinate(const PlaneFrame& frame, const Point3& corner) {
  const TexturePosition p = FramePosition(frame, corner);
  return {(p.s - frame.minU) / (frame.maxU - frame.minU),
          (frame.maxV - p.t) / (frame.maxV - frame.minV)};
}

bool FrameIsUsable(const PlaneFrame& frame, const std::array<Point3, 4>& corners) {
  if (!Finite(frame.normal) || !Finite(frame.origin) || !Finite(frame.u) || !Finite(frame.v)) {
    return false;
  }
  // NaN bounds fail these too.
  if (!(frame.maxU - frame.minU > 0.0) || !(frame.maxV - frame.minV > 0.0)) return false;
  for (const Point3& corner : corners) {
    const TexturePosition p = TextureCoordinate(frame, corner);
    if (!std::isfinite(p.s) || !std::isfinite(p.t)) return false;
  }
  return true;
}

bool SpansArea(const std::array<Point3, 4>& corners) {
  // Two edges from one corner whose angle has a sine below this are parallel up to rounding.
  constexpr double kParallelSine = 1e-12;
  // The corners lie on one line (or in one point) exactly when, from every corner, every pair of
  // edges to the others is parallel. Every corner is tried as the base, and the test is relative
  // to the edges' own lengths: a far corner (an unsolved one at NOT_SET) makes the edges from it
  // parallel to rounding, but not the edges from the others, whichever corner it is.
  for (int base = 0; base < 4; ++base) {
    std::array<Point3, 3> edges;
    for (int k = 1; k < 4; ++k) edges[k - 1] = corners[(base + k) % 4] - corners[base];
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        const double area = Norm(Cross(edges[i], edges[j]));
        const double lengths = Norm(edges[i]) * Norm(edges[j]);
        if (std::isfinite(area) && area > kParallelSine * lengths) return true;
      }
    }
  }
  return false;
}

}  // namespace korvanel

// Cutting a segment to a rectangle, for the 3D viewer's lines and the matcher's search strips.
#pragma once

#include <algorithm>

namespace korvanel {

// Liang-Barsky: the part of (x0, y0) - (x1, y1) within [lo, hi] in both directions; false when
// none is.
inline bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY,
                        double hiX, double hiY) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

}  // namespace korvanel

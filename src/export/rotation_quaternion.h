// The quaternion of a proper rotation matrix, for the exports that write camera orientations.
#pragma once

#include <array>
#include <cmath>

namespace korvanel {

// (w, x, y, z) of the rotation r (r[i][j], row i), through the largest of the four terms
// (Shepperd): the branch on the largest diagonal term keeps the division well conditioned near
// half turns. Unit length up to rounding; callers normalise it as their format wants.
template <class Matrix>
std::array<double, 4> ShepperdQuaternion(const Matrix& r) {
  const double trace = r[0][0] + r[1][1] + r[2][2];
  double w, x, y, z;
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    w = 0.25 * s;
    x = (r[2][1] - r[1][2]) / s;
    y = (r[0][2] - r[2][0]) / s;
    z = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
    w = (r[2][1] - r[1][2]) / s;
    x = 0.25 * s;
    y = (r[0][1] + r[1][0]) / s;
    z = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]);
    w = (r[0][2] - r[2][0]) / s;
    x = (r[0][1] + r[1][0]) / s;
    y = 0.25 * s;
    z = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]);
    w = (r[1][0] - r[0][1]) / s;
    x = (r[0][2] + r[2][0]) / s;
    y = (r[1][2] + r[2][1]) / s;
    z = 0.25 * s;
  }
  return {w, x, y, z};
}

}  // namespace korvanel

/*
 * Mirrors a solved model in depth in two passes. The first reads the workspace and keeps reversed
 * rotations and centres in local vectors; the second writes cameras and points, all multiplied by
 * one common scale. Every failure exit lies between them, so a false return leaves the workspace
 * untouched.
 */
#include "solver/depth_reversal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "solver/camera_model.h"

namespace korvanel {

namespace {

using Vec = std::array<double, 3>;

Vec Times(const Rotation33& r, const Vec& v) {
  Vec out{};
  for (int j = 1; j <= 3; ++j)
    out[j - 1] = r.Get(j, 1) * v[0] + r.Get(j, 2) * v[1] + r.Get(j, 3) * v[2];
  return out;
}

// Swapping the indices applies the inverse rotation, turning a camera-frame vector back to world
// axes.
Vec TransposeTimes(const Rotation33& r, const Vec& v) {
  Vec out{};
  for (int j = 1; j <= 3; ++j)
    out[j - 1] = r.Get(1, j) * v[0] + r.Get(2, j) * v[1] + r.Get(3, j) * v[2];
  return out;
}

}  // namespace

bool ReverseDepth(CalcWorkspace& ws) {
  const int lastImage = std::min(ws.highestImage, CalcWorkspace::kMaxImages);
  const int lastPoint = std::min(ws.highestPoint, CalcWorkspace::kMaxPoints);
  if (!ws.IsOriented(2)) return false;
  Vec m{};
  int count = 0;
  for (int p = 1; p <= lastPoint; ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    m[0] += ws.worldX[p - 1];
    m[1] += ws.worldY[p - 1];
    m[2] += ws.worldZ[p - 1];
    ++count;
  }
  if (count == 0) return false;
  for (double& v : m) v /= count;

  std::vector<Rotation33> rotations(static_cast<std::size_t>(lastImage));
  std::vector<Vec> centres(static_cast<std::size_t>(lastImage));
  for (int i = 1; i <= lastImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    const CameraRecord& c = ws.cameras[i - 1];
    const Rotation33 r = RotationValues(c.alpha, c.beta, c.gamma);
    // M in camera i: R M + t.
    Vec mc = Times(r, m);
    mc[0] += c.X0;
    mc[1] += c.Y0;
    mc[2] += c.Z0;
    // The sign flips where exactly one index is 3, so (1,3) and (3,2) are negated while (3,3),
    // flipped twice, stays.
    Rotation33 reversed = r;
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k)
        reversed.m[(j - 1) * 3 + (k - 1)] = ((j == 3) != (k == 3) ? -1.0 : 1.0) * r.Get(j, k);
    const Vec back = TransposeTimes(reversed, mc);
    rotations[i - 1] = reversed;
    centres[i - 1] = {m[0] - back[0], m[1] - back[1], m[2] - back[2]};
  }
  // With photograph 1 at zero pose the formula already gives the origin; assigning it removes
  // rounding.
  centres[0] = {0.0, 0.0, 0.0};
  const Vec& second = centres[1];
  const double length =
      std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2]);
  // The negated comparison also rejects NaN.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  const double scale = 1.0 / length;

  for (int i = 1; i <= lastImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    CameraRecord& c = ws.cameras[i - 1];
    const std::array<double, 3> angles = AnglesOfRotation(rotations[i - 1]);
    const Vec centre{centres[i - 1][0] * scale, centres[i - 1][1] * scale,
                     centres[i - 1][2] * scale};
    // The camera stores t = -R C rather than its centre, hence the minus signs below.
    const Vec t = Times(rotations[i - 1], centre);
    c.alpha = i == 1 ? 0.0 : angles[0];
    c.beta = i == 1 ? 0.0 : angles[1];
    c.gamma = i == 1 ? 0.0 : angles[2];
    c.X0 = i == 1 ? 0.0 : -t[0];
    c.Y0 = i == 1 ? 0.0 : -t[1];
    c.Z0 = i == 1 ? 0.0 : -t[2];
  }
  for (int p = 1; p <= lastPoint; ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    ws.worldX[p - 1] *= scale;
    ws.worldY[p - 1] *= scale;
    // m is still unscaled, so mirror first: m[2] = 10, Z = 12 and scale 0.5 give (20 - 12) * 0.5 =
    // 4.
    ws.worldZ[p - 1] = (2.0 * m[2] - ws.worldZ[p - 1]) * scale;
  }
  return true;
}

}  // namespace korvanel

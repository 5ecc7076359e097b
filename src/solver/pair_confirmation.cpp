#include "solver/pair_confirmation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/camera_model.h"
#include "solver/damped_adjustment.h"
#include "solver/matrix.h"
#include "solver/orientation_fallback.h"
#include "solver/relative_residuals.h"

namespace korvanel {
namespace {

// The angle of rotation a bᵀ, degrees.
double AngleBetween(const Rotation33& a, const Rotation33& b) {
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a.m[i * 3 + k] * b.m[i * 3 + k];
  return std::acos(std::clamp(0.5 * (trace - 1.0), -1.0, 1.0)) * 180.0 / M_PI;
}

double AngleBetween(const std::array<double, 3>& u, const std::array<double, 3>& v) {
  const double cross =
      std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::atan2(cross, dot) * 180.0 / M_PI;
}

// Xc_b = r Xc_a + t of two oriented cameras.
void RelativePose(const CameraRecord& a, const CameraRecord& b, Rotation33& r,
                  std::array<double, 3>& t) {
  const Rotation33 ra = RotationValues(a.alpha, a.beta, a.gamma);
  const Rotation33 rb = RotationValues(b.alpha, b.beta, b.gamma);
  // r = rb raᵀ, t = tb - r ta.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += rb.m[i * 3 + k] * ra.m[j * 3 + k];
      r.m[i * 3 + j] = sum;
    }
  const double ta[3] = {a.X0, a.Y0, a.Z0};
  const double tb[3] = {b.X0, b.Y0, b.Z0};
  for (int i = 0; i < 3; ++i)
    t[i] = tb[i] - (r.m[i * 3] * ta[0] + r.m[i * 3 + 1] * ta[1] + r.m[i * 3 + 2] * ta[2]);
}

// The workspace's model adjusted again without the points of its named marks. False when
// stopped.
bool AdjustWithoutSuspects(CalcWorkspace& ws) {
  if (ws.suspectMarks.empty()) return true;
  for (const SuspectMark& mark : ws.suspectMarks)
    ws.worldX[mark.point - 1] = ws.worldY[mark.point - 1] = ws.worldZ[mark.point - 1] = NOT_SET;
  BundleAdjustment adjustment(ws);
  Matrix x(adjustment.ParameterCount(), 1);
  const std::span<double> xs(x.data(), static_cast<std::size_t>(x.Rows()));
  adjustment.Pack(xs);
  if (RunDampedAdjustment(adjustment, x) == DampedOutcome::kStopped) return false;
  std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
  return adjustment.Residuals(xs, r);
}

// Whether the workspace's model of the pair agrees with the essential matrix's start.
bool Agrees(const CalcWorkspace& ws, int ref, int other) {
  const CameraRecord& a = ws.cameras[ref - 1];
  const CameraRecord& b = ws.cameras[other - 1];

  // The starts leave the workspace as it is; the model's world points only scale them.
  for (const FallbackStart& start : FallbackStarts(ws, ref, other)) {
    if (start.source != FallbackSource::kEssentialMatrix) continue;
    CameraRecord guess = b;
    PutRelativeParameters(start.x.data(), guess);
    Rotation33 rModel, rStart;
    std::array<double, 3> tModel, tStart;
    RelativePose(a, b, rModel, tModel);
    RelativePose(a, guess, rStart, tStart);
    if (!(AngleBetween(rModel, rStart) <= kAgreeingDegrees) ||
        !(AngleBetween(tModel, tStart) <= kAgreeingDegrees))
      return false;
    CommonMarks marks;
    marks.Collect(ws, ref, other);
    int differ = 0;
    for (int k = 0; k < marks.Count(); ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const auto fits = [&](const Rotation33& r, const std::array<double, 3>& t) {
        return FitsRelativePose(a, b, r, t, marks.xa[i], marks.ya[i], marks.xb[i], marks.yb[i]);
      };
      differ += fits(rModel, tModel) != fits(rStart, tStart);
    }
    return differ <= kInlierSlack * marks.Count();
  }
  return false;
}

}  // namespace

bool EssentialMatrixConfirms(CalcWorkspace& ws) {
  std::vector<int> oriented;
  for (int i = 1; i <= std::min(ws.highestImage, CalcWorkspace::kMaxImages); ++i) {
    if (ws.IsOriented(i)) {
      oriented.push_back(i);
      continue;
    }
    for (int p = 1; p <= std::min(ws.highestPoint, CalcWorkspace::kMaxPoints); ++p)
      if (ws.IsMarked(i, p)) return false;
  }
  if (oriented.size() != 2) return false;
  const CalcResults model = ws.SaveResults();
  const bool agrees = AdjustWithoutSuspects(ws) && Agrees(ws, oriented[0], oriented[1]);
  ws.RestoreResults(model);
  return agrees;
}

}  // namespace korvanel

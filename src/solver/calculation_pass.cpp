// The attempts of one calculation pass and the Gauss-Newton iterations of an attempt.
//
//   per attempt:  orientation -> r(x0), maxRes
//                 maxRes < 2500: k = 1 .. 25   J, (JᵀJ) δ = Jᵀ(-r), x += δ, stop at Σδ² < 1e-8
//                 r(x), maxRes;  maxRes < 100: precisions;  maxRes < 250: success, then
//                 the test of the marks (mark_test.h)
//
// An attempt also fails when the system was singular, when a residual is not finite (maxRes is
// then infinite), or when a focal length ended at c <= 0: the sign of c is free in the
// adjustment and a negative one turns the model round. Precisions are written only by an
// attempt that succeeds. A pass without redundancy fails at once, without further attempts.
//
// Every vector and matrix is allocated once per attempt; the iterations reuse them.
#include <algorithm>

#include "solver/bundle_adjustment.h"
#include "solver/mark_test.h"
#include "solver/normal_equations.h"

namespace korvanel {

namespace {

constexpr int kAttempts = 10;
constexpr int kIterations = 25;
constexpr double kConverged = 1e-8;       // Σδ²
constexpr double kIterateBelow = 2500.0;  // pixels, largest residual at the start
constexpr double kPrecisionBelow = 100.0;
constexpr double kSucceedBelow = 250.0;

enum class Outcome {
  kSucceeded,
  kFailed,
  kHopeless,  // no redundancy: another attempt would count the same
  kStopped,
};

Outcome RunAttempt(CalcWorkspace& ws) {
  BundleAdjustment adjustment(ws);
  if (!adjustment.IsRedundant()) return Outcome::kHopeless;
  const int f = adjustment.ParameterCount();
  const int e = adjustment.ResidualCount();
  Matrix x(f, 1), delta(f, 1), g(f, 1), d(f, 1);
  Matrix r(e, 1), m(e, 1);
  CompressedNormalMatrix normal;
  CompressedFactor factor;
  const std::span<double> xs(x.data(), static_cast<std::size_t>(f));
  const std::span<double> rs(r.data(), static_cast<std::size_t>(e));
  adjustment.Pack(xs);

  if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
  double maxRes = adjustment.LargestResidual(rs);
  bool factored = false;
  bool singular = false;
  if (maxRes < kIterateBelow) {
    for (int k = 1; k <= kIterations; ++k) {
      if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
      if (!adjustment.Jacobian(xs)) return Outcome::kStopped;
      BuildNormalMatrix(adjustment.jacobian(), normal);
      CholeskyFactor(normal, factor, d);
      factored = true;
      for (int i = 0; i < e; ++i) m.data()[i] = -r.data()[i];
      BuildGradient(adjustment.jacobian(), m, g);
      singular = CholeskySolve(factor, d, g, delta);
      if (singular) break;
      double step = 0.0;
      for (int i = 0; i < f; ++i) {
        x.data()[i] += delta.data()[i];
        step += delta.data()[i] * delta.data()[i];
      }
      if (step < kConverged) break;
    }
  }

  if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
  maxRes = adjustment.LargestResidual(rs);
  const bool usable = factored && !singular && adjustment.FocalLengthsPositive();
  if (maxRes < kPrecisionBelow && usable) {
    Matrix q(f, 1);
    const bool qSingular = CholeskyInverseDiagonal(factor, d, q);
    double ssr = 0.0;
    for (int i = 0; i < e; ++i) ssr += r.data()[i] * r.data()[i];
    const double sigma0Squared = e > f ? ssr / (e - f) : 1.0;
    ws.sigma0Squared = sigma0Squared;
    if (!adjustment.Residuals(xs, rs)) return Outcome::kStopped;
    if (!qSingular) adjustment.WritePrecisions(q, sigma0Squared);
  }
  if (!(maxRes < kSucceedBelow && usable)) return Outcome::kFailed;
  ws.suspectMarks = FindSuspectMarks(adjustment, factor, d, r);
  return Outcome::kSucceeded;
}

// A failed attempt leaves nothing oriented and no world point.
void ClearResults(CalcWorkspace& ws) {
  ws.suspectMarks.clear();
  for (int i = 1; i <= std::min(ws.highestImage, CalcWorkspace::kMaxImages); ++i)
    ws.cameras[i - 1].alpha = NOT_SET;
  for (int p = 1; p <= std::min(ws.highestPoint, CalcWorkspace::kMaxPoints); ++p) {
    ws.worldX[p - 1] = NOT_SET;
    ws.worldY[p - 1] = NOT_SET;
    ws.worldZ[p - 1] = NOT_SET;
  }
}

}  // namespace

void RunCalculationPass(CalcWorkspace& ws, const OrientationStep& orient) {
  ws.running = true;
  for (int attempt = 0;;) {
    orient(ws);
    if (!ws.running) return;
    const Outcome outcome = RunAttempt(ws);
    if (outcome == Outcome::kStopped) return;
    if (outcome == Outcome::kSucceeded) {
      ws.running = false;
      return;
    }
    ClearResults(ws);
    // With a free focal length there is no second attempt.
    if (outcome == Outcome::kHopeless || ws.flags.calcFocalLength || ++attempt >= kAttempts) {
      ws.running = false;
      return;
    }
  }
}

}  // namespace korvanel

#include "solver/relative_orientation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "solver/orientation_fallback.h"
#include "solver/relative_fit.h"
#include "solver/relative_residuals.h"
#include "solver/uniform_random.h"
#include "solver/worker_pool.h"

namespace korvanel {
namespace {

constexpr int kStarts = 250;
constexpr double kStartBest = 1e8;          // a start must cost less than this to be kept
constexpr int kEnoughValidStarts = 25;      // early exit: this many starts with points in front
constexpr double kGoodPairResidual = 10.0;  // ... and a pair residual below this, pixels
constexpr double kLargestAngle = 1e6;       // degrees; beyond this a start has diverged
constexpr double kClearlyBetterPair = 0.5;  // a fallback start not good itself must halve this
constexpr double kNoPair = std::numeric_limits<double>::infinity();  // pair residual without best
constexpr int kN = RelativeResiduals::kParameterCount;

// A start whose angles ran away (non-finite, or so large that whole turns cannot be taken off)
// has failed whatever its cost says.
bool AnglesUsable(const RelativeParameters& x) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(x[k]) || std::fabs(x[k]) > kLargestAngle) return false;
  return true;
}

bool AllFinite(const RelativeParameters& x) {
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

// The starts of orientation_fallback.h, refined as the random ones, for an orientation whose
// random starts left no good best: best, bestX and haveBest as they found them, bestPair the
// pair residual at bestX. A start that leaves its points in front, judged at its own parameters
// rather than at the trial evaluated last, replaces the best
//   when it is good (pair residual below 10 pixels) and the best is not, or both are good and
//   it costs less;
//   when neither is good but it costs less and fits the marks clearly better (half the pair
//   residual): the random starts' best stuck in a wrong valley, a bad mark keeping both above
//   10 pixels. A start that ends in the best's own valley leaves it alone, bit for bit.
// False when stopped.
bool TryFallbackStarts(CalcWorkspace& ws, int ref, int newImage, RelativeFit& fit, double& best,
                       RelativeParameters& bestX, bool& haveBest, double bestPair) {
  bool bestGood = false;
  for (const FallbackStart& start : FallbackStarts(ws, ref, newImage)) {
    RelativeParameters x = start.x;
    double lastCost = 0.0;
    if (!RefineStart(fit, x, lastCost)) return false;
    const double cost = fit.Cost();
    // As for a random start, the cost must also be below the first best (and not NaN).
    if (!AnglesUsable(x) || !(cost < kStartBest) || !fit.InFrontAt(x)) continue;
    const double pair = fit.PairResidualAt(x);
    const bool good = pair < kGoodPairResidual;
    const bool better = good ? !bestGood || cost < best
                             : !bestGood && cost < best && pair < kClearlyBetterPair * bestPair;
    if (better) {
      best = cost;
      bestX = x;
      haveBest = true;
      bestGood = good;
      bestPair = pair;
    }
  }
  return true;
}

// A random start's parameters from six uniform numbers.
RelativeParameters RandomStart(const CameraRecord& ref, const double* u) {
  return {180.0 * u[0] - 90.0,         180.0 * u[1] - 90.0,         180.0 * u[2] - 90.0,
          ref.X0 + 5.0 * (u[3] - 0.5), ref.Y0 + 5.0 * (u[4] - 0.5), ref.Z0 + 5.0 * (u[5] - 0.5)};
}

// What a start left, for the choice of the best in the order drawn.
struct StartResult {
  RelativeParameters x{};          // where it ended
  RelativeParameters evaluated{};  // camera new as evaluated last (perhaps a rejected trial)
  double lastCost = 0.0;
  bool usable = false;
  long evaluations = 0;
};

// One thread's copy of camera new and its fit.
struct StartWorker {
  StartWorker(const RelativeFit& prepared, const CameraRecord& start)
      : camera(start), fit(prepared, camera) {}
  CameraRecord camera;
  RelativeFit fit;
};

// Starts drawn ahead per thread, and the common points below which one thread is faster. A batch
// waits for its slowest start and a pair takes a few dozen: a batch that holds them mostly ends
// once, the unused draws going back.
constexpr int kStartsPerThread = 8;
constexpr int kParallelFrom = 64;

// Made again when the calculation's thread count changes.
WorkerPool& StartPool() {
  static std::unique_ptr<WorkerPool> pool;
  const int threads = CalculationThreads();
  if (!pool || pool->Size() != threads) pool = std::make_unique<WorkerPool>(threads);
  return *pool;
}

}  // namespace

void RelativeOrientationWith(CalcWorkspace& ws, int ref, int newImage, const UniformSource& draw,
                             OrientationFallback fallback, const ReturnDraws& giveBack) {
  if (!CalcWorkspace::ImageInRange(ref) || !CalcWorkspace::ImageInRange(newImage)) return;
  // Camera new as the workers' copies start, before the main fit evaluates into it.
  const CameraRecord newCamera = ws.cameras[newImage - 1];
  RelativeFit fit(ws, ref, newImage);
  const CameraRecord& refCamera = ws.cameras[ref - 1];

  double best = kStartBest;
  RelativeParameters bestX{};
  bool haveBest = false;
  int valid = 0;
  RelativeParameters x{};
  WorkerPool* pool =
      giveBack && CommonPointCount(ws, ref, newImage) >= kParallelFrom && StartPool().Size() > 1
          ? &StartPool()
          : nullptr;
  // Each start in the order drawn, wherever it was refined; true when there are enough.
  auto take = [&](const RelativeParameters& end, double lastCost, bool usable,
                  auto&& pairResidual) {
    x = end;
    // A NaN cost is never below best.
    if (usable && lastCost < best) {
      best = lastCost;
      bestX = x;
      haveBest = true;
    }
    if (usable) ++valid;
    return valid >= kEnoughValidStarts && pairResidual() < kGoodPairResidual;
  };
  if (pool == nullptr) {
    for (int start = 1; start <= kStarts; ++start) {
      double u[kN];
      for (double& v : u) v = draw();
      RelativeParameters end = RandomStart(refCamera, u);
      double lastCost = 0.0;
      if (!RefineStart(fit, end, lastCost)) return;
      if (take(end, lastCost, AnglesUsable(end) && fit.InFront(),
               [&] { return fit.PairResidual(); }))
        break;
    }
  } else {
    std::vector<std::unique_ptr<StartWorker>> workers(static_cast<std::size_t>(pool->Size()));
    const int batch = kStartsPerThread * pool->Size();
    std::vector<double> u(static_cast<std::size_t>(batch) * kN);
    std::vector<StartResult> results(static_cast<std::size_t>(batch));
    bool enough = false;
    for (int first = 1; first <= kStarts && !enough; first += batch) {
      const int count = std::min(batch, kStarts - first + 1);
      for (int k = 0; k < count * kN; ++k) u[static_cast<std::size_t>(k)] = draw();
      pool->Run(count, [&](int k, int w) {
        std::unique_ptr<StartWorker>& worker = workers[static_cast<std::size_t>(w)];
        if (!worker) worker = std::make_unique<StartWorker>(fit, newCamera);
        StartResult& result = results[static_cast<std::size_t>(k)];
        const long before = worker->fit.Evaluations();
        result.x = RandomStart(refCamera, &u[static_cast<std::size_t>(k) * kN]);
        RefineStart(worker->fit, result.x, result.lastCost);  // a worker is never stopped
        result.usable = AnglesUsable(result.x) && worker->fit.InFront();
        result.evaluated = RelativeParametersOf(worker->camera);
        result.evaluations = worker->fit.Evaluations() - before;
      });
      ws.PumpMessages();
      if (!ws.running) return;
      for (int k = 0; k < count; ++k) {
        const StartResult& result = results[static_cast<std::size_t>(k)];
        for (long e = 0; e < result.evaluations; ++e)
          ws.progress().RelativeEvaluation(ref, newImage);
        if (take(result.x, result.lastCost, result.usable,
                 [&] { return fit.PairResidualAt(result.evaluated); })) {
          enough = true;
          giveBack(std::span<const double>(u).subspan(
              static_cast<std::size_t>(k + 1) * kN, static_cast<std::size_t>(count - k - 1) * kN));
          break;
        }
      }
    }
  }

  if (fallback == OrientationFallback::kOn) {
    double pair = haveBest ? fit.PairResidualAt(bestX) : kNoPair;
    if (std::isnan(pair)) pair = kNoPair;  // no measure of fit at all
    if (!(pair < kGoodPairResidual) &&
        !TryFallbackStarts(ws, ref, newImage, fit, best, bestX, haveBest, pair))
      return;
  }

  if (!haveBest) {
    // No start put the points in front of both photographs. The photograph must still count as
    // oriented (or it would be chosen again without end) with a finite camera: the last start if
    // it is finite, else ref's pose moved by one unit. The adjustment judges the outcome.
    bestX = x;
    if (!AllFinite(bestX) || !AnglesUsable(bestX))
      bestX = {refCamera.alpha,    refCamera.beta, refCamera.gamma,
               refCamera.X0 + 1.0, refCamera.Y0,   refCamera.Z0};
  }
  for (int k = 0; k < 3; ++k) bestX[k] = NormalizeAngle(bestX[k]);
  PutRelativeParameters(bestX.data(), ws.cameras[newImage - 1]);
}

void RelativeOrientation(CalcWorkspace& ws, int ref, int newImage) {
  RelativeOrientationWith(ws, ref, newImage, UniformRandom, OrientationFallback::kOn,
                          ReturnUniformRandom);
}

double NormalizeAngle(double degrees) {
  while (degrees < -180.0) degrees += 360.0;
  while (degrees > 180.0) degrees -= 360.0;
  return degrees;
}

}  // namespace korvanel

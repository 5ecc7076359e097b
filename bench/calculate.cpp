// The whole calculation at project sizes, as Calculate runs it: pass 1 with fixed intrinsics,
// then, with three or more photographs, pass 2 with one shared focal length (started 2 % off the
// truth). Synthetic scenes: photographs round a ball of points, 0.5-pixel noise, all marks or a
// random 60 % of them.
//
// A timing driver, not a Google Benchmark loop: one calculation of a large scene takes seconds
// and is not repeatable in place (the random starts of the orientation continue their sequence).
// The pump records the start of every bundle-adjustment evaluation; since each iteration costs a
// fixed number of them (residuals, Jacobian base, one per camera or intrinsic column), the
// timeline splits into iterations and the precision step. The Jacobian is timed on its own on
// the final model (its column evaluations are counted before the one sweep that fills it).
//
//   bench_calculate [--scenes=5x200,10x1000,20x3000,40x5000] [--visibility=100,60]
//
// Columns: total Calculate time; initial orientation (both passes); bundle time and
// Gauss-Newton iterations/attempts per pass; mean time per iteration with its Jacobian and the
// rest (normal equations and the residuals: the Jacobian reuses them); the precision
// step of the last pass; RMS of the final residuals per coordinate (uniform noise of +-0.5 has
// an RMS of 0.289, the fit absorbs a little); the focal length after pass 2 (truth 1000); the
// peak resident memory (VmHWM) during the scene.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/message_pump.h"
#include "solver/bundle_adjustment.h"
#include "solver/bundle_scenes.h"
#include "solver/calc_workspace.h"
#include "solver/orientation.h"
#include "solver/scene_fixture.h"
#include "support/scene_arguments.h"

namespace korvanel {
namespace {

using bench::Now;
using bench::PeakMegabytes;
using bench::ResetPeakMemory;

// Bundle evaluations of one attempt: when each started.
struct AttemptLog {
  int oriented = 0;  // photographs oriented when the adjustment started
  std::vector<double> evaluations;
};

// Records the timeline of a pass: the orientation's time and each bundle evaluation's start.
class Timeline : public MessagePump {
 public:
  void Pump() override {
    if (recording && !inOrientation_ && !attempts.empty())
      attempts.back().evaluations.push_back(Now());
  }

  OrientationStep Orientation() {
    return [this](CalcWorkspace& ws) {
      inOrientation_ = true;
      const double start = Now();
      OrientPhotographs(ws);
      orientationSeconds += Now() - start;
      inOrientation_ = false;
      AttemptLog& attempt = attempts.emplace_back();
      for (int i = 1; i <= CalcWorkspace::kMaxImages; ++i) attempt.oriented += ws.IsOriented(i);
      attempt.evaluations.reserve(8192);
    };
  }

  void Clear() {
    attempts.clear();
    orientationSeconds = 0.0;
  }

  std::vector<AttemptLog> attempts;
  double orientationSeconds = 0.0;
  bool recording = true;

 private:
  bool inOrientation_ = false;
};

struct PassFigures {
  double seconds = 0.0;      // the whole pass
  double orientation = 0.0;  // its initial orientations
  int attempts = 0;
  int iterations = 0;             // of the last attempt
  double iterationSeconds = 0.0;  // summed over the last attempt's iterations
  double precisionSeconds = 0.0;  // 0 without a precision step
  bool solved = false;
};

// Splits the last attempt's evaluations: 1 at the start, then per iteration 2 + columns, then
// the final one and, when the precisions were computed, one more.
PassFigures Analyse(const Timeline& timeline, double passSeconds, double passEnd, int intrinsics,
                    bool solved) {
  PassFigures f;
  f.seconds = passSeconds;
  f.orientation = timeline.orientationSeconds;
  f.attempts = static_cast<int>(timeline.attempts.size());
  f.solved = solved;
  if (timeline.attempts.empty()) return f;
  const AttemptLog& attempt = timeline.attempts.back();
  const std::vector<double>& t = attempt.evaluations;
  const int n = static_cast<int>(t.size());
  const int columns = 6 * attempt.oriented + intrinsics;
  const int stride = 2 + columns;
  const bool precision = n >= 3 && (n - 3) % stride == 0;
  f.iterations = precision ? (n - 3) / stride : std::max(0, (n - 2) / stride);
  for (int j = 0; j < f.iterations; ++j) {
    const int b = 1 + j * stride;
    f.iterationSeconds += t[b + stride] - t[b];
  }
  if (precision) f.precisionSeconds = (t[n - 1] - t[n - 2]) + (passEnd - t[n - 1]);
  return f;
}

// The best of three Jacobians of the solved model, with the last pass's flags.
double JacobianSeconds(CalcWorkspace& ws, Timeline& timeline) {
  timeline.recording = false;
  ws.running = true;
  BundleAdjustment adjustment(ws);
  std::vector<double> x(static_cast<std::size_t>(adjustment.ParameterCount()));
  adjustment.Pack(x);
  double best = INFINITY;
  for (int k = 0; k < 3; ++k) {
    const double start = Now();
    if (!adjustment.Jacobian(x)) break;
    best = std::min(best, Now() - start);
  }
  ws.running = false;
  timeline.recording = true;
  return best;
}

void RunScene(const bench::SceneSize& size, int visibilityPercent, Timeline& timeline,
              CalcWorkspace& ws) {
  const Scene scene = MakeScene(SpreadScene(size.cameras, size.points, 0.5));
  ResetPeakMemory();
  const double start = Now();
  ws.Reset();
  PutScene(scene, ws, false, RandomVisibility(visibilityPercent / 100.0));
  for (int i = 1; i <= scene.imageCount(); ++i) ws.PutFocalLengthPixels(i, 1020.0);
  int observations = 0;
  for (int i = 1; i <= scene.imageCount(); ++i)
    for (int p = 1; p <= scene.pointCount(); ++p) observations += ws.IsMarked(i, p);

  PassFigures passes[2];
  int passCount = 0;
  ws.SetFlags(CalcFlags{});
  for (int pass = 1; pass <= 2; ++pass) {
    if (pass == 2) {
      if (!ws.IsOriented(1)) break;
      if (scene.imageCount() >= 3) {
        CalcFlags flags;
        flags.calcFocalLength = true;
        ws.SetFlags(flags);
      }
    }
    timeline.Clear();
    const double passStart = Now();
    RunCalculationPass(ws, timeline.Orientation());
    const double passEnd = Now();
    passes[passCount++] = Analyse(timeline, passEnd - passStart, passEnd,
                                  ws.flags.calcFocalLength ? 1 : 0, ws.IsOriented(1));
  }
  const double total = Now() - start;
  const double jacobian = ws.IsOriented(1) ? JacobianSeconds(ws, timeline) : NAN;

  double sum = 0.0;
  const std::vector<double> errors = ReprojectionErrors(ws);
  for (double e : errors) sum += e * e;
  const double rms = errors.empty() ? NAN : std::sqrt(sum / (2.0 * errors.size()));

  double orientation = 0.0, iterationTime = 0.0;
  int iterations = 0;
  for (int k = 0; k < passCount; ++k) {
    orientation += passes[k].orientation;
    iterationTime += passes[k].iterationSeconds;
    iterations += passes[k].iterations;
  }
  const PassFigures& last = passes[passCount - 1];
  const PassFigures& p1 = passes[0];
  const PassFigures* p2 = passCount > 1 ? &passes[1] : nullptr;
  const double perIteration = iterations ? iterationTime / iterations : NAN;
  std::printf(
      "%3d x %-5d %3d%% %7d | %8.2f %8.2f | %7.2f %2d/%-2d %7.2f %2d/%-2d | %7.3f %7.3f %7.3f | "
      "%7.3f | %6.3f %9.3f %s | %7.0f\n",
      size.cameras, size.points, visibilityPercent, observations, total, orientation,
      p1.seconds - p1.orientation, p1.iterations, p1.attempts,
      p2 ? p2->seconds - p2->orientation : 0.0, p2 ? p2->iterations : 0, p2 ? p2->attempts : 0,
      perIteration, jacobian, perIteration - jacobian, last.precisionSeconds, rms, ws.cameras[0].c,
      last.solved ? "ok    " : "FAILED", PeakMegabytes());
  std::fflush(stdout);
}

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  using namespace korvanel;
  bench::SceneChoice choice;
  if (!bench::ParseSceneArguments(argc, argv, choice)) return 2;
  auto timeline = std::make_unique<Timeline>();
  auto ws = std::make_unique<CalcWorkspace>(timeline.get());
  std::printf(
      "scene          vis     obs |  total s orient s |  pass 1 it/att  pass 2 it/att | "
      "s/iter   Jac s  rest s | prec. s | RMS px    c after        | VmHWM MB\n");
  for (const bench::SceneSize& size : choice.sizes)
    for (int visibility : choice.visibilities) RunScene(size, visibility, *timeline, *ws);
  return 0;
}

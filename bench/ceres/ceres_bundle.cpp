// Our bundle adjustment beside Ceres Solver on the same problem: pass 1 of a calculation (fixed
// focal length, no distortion), the same residuals including the seven datum terms, the same
// start (one initial orientation, restored for both). Ceres: DENSE_SCHUR, automatic
// differentiation, Levenberg-Marquardt from a trust region radius of 1e12, one thread, its
// default convergence tests.
//
// Built only where Ceres is installed (a benchmark-only dependency):
//   bench_ceres_bundle [--whole] [--scenes=5x200,10x1000,20x3000,40x5000] [--visibility=100,60]
//
// With --whole (default scenes 20x3000 and 40x5000 at 60 and 100 %) each row is instead our
// whole calculation from the marks alone, as Calculate runs it (pass 1 from a fresh orientation,
// pass 2 with a free focal length from pass 1's model, the worse pass dropped), beside Ceres's
// Solve of pass 1's problem (c fixed at 1020, the same residuals and datum terms) started at the
// truth itself and near it (0.3 degrees, 0.01 units off), and the ratios of the times. One run per
// scene: the orientation's random starts are drawn from the restarted sequence, as in a fresh
// process.
//
// Columns per solver: whole bundle pass (ours: from the first evaluation to the end, precisions
// included; Ceres: its Solve, without building the problem and without a covariance), iterations,
// time per iteration, time per Jacobian evaluation (the mean over the evaluations: Ceres evaluates
// one Jacobian more than it has iterations; ours is the mean of three evaluations on the final
// model), final cost (1/2 sum r^2); and the relative difference of the final costs.
#include <ceres/ceres.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/scene_arguments.h"
#include "ceres_costs.h"
#include "framework/message_pump.h"
#include "solver/bundle_adjustment.h"
#include "solver/bundle_scenes.h"
#include "solver/calc_workspace.h"
#include "solver/calculation_pass.h"
#include "solver/orientation.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

using bench::Now;
using bench::PeakMegabytes;
using bench::ResetPeakMemory;

// The starts of the bundle evaluations.
class Timeline : public MessagePump {
 public:
  void Pump() override {
    if (recording) evaluations.push_back(Now());
  }
  std::vector<double> evaluations;
  bool recording = true;
};

// The workspace state the adjustment starts from.
struct Start {
  std::array<CameraRecord, CalcWorkspace::kMaxImages> cameras;
  std::vector<double> x, y, z;

  explicit Start(const CalcWorkspace& ws)
      : cameras(ws.cameras), x(ws.worldX), y(ws.worldY), z(ws.worldZ) {}
  void Restore(CalcWorkspace& ws) const {
    ws.cameras = cameras;
    ws.worldX = x;
    ws.worldY = y;
    ws.worldZ = z;
  }
};

struct Figures {
  double seconds = 0.0;
  int iterations = 0;
  double perIteration = 0.0;
  double perJacobian = 0.0;  // seconds per Jacobian evaluation, the mean
  double cost = 0.0;
  bool solved = false;
};

Figures RunOurs(CalcWorkspace& ws, Timeline& timeline, const Start& start) {
  Figures f;
  ws.SetFlags(CalcFlags{});
  int oriented = 0;
  timeline.evaluations.clear();
  timeline.evaluations.reserve(1 << 16);
  const double begin = Now();
  RunCalculationPass(ws, [&](CalcWorkspace& w) {
    start.Restore(w);
    timeline.evaluations.clear();
    oriented = 0;
    for (int i = 1; i <= CalcWorkspace::kMaxImages; ++i) oriented += w.IsOriented(i);
  });
  f.seconds = Now() - begin;
  f.solved = ws.IsOriented(1);
  const std::vector<double>& t = timeline.evaluations;
  const int n = static_cast<int>(t.size());
  const int columns = 6 * oriented;
  const int stride = 2 + columns;
  f.iterations = (n - 3) % stride == 0 ? (n - 3) / stride : (n - 2) / stride;
  for (int j = 0; j < f.iterations; ++j) {
    const int b = 1 + j * stride;
    f.perIteration += t[b + stride] - t[b];
  }
  if (f.iterations > 0) f.perIteration /= f.iterations;
  if (f.solved) {
    timeline.recording = false;
    ws.running = true;
    BundleAdjustment adjustment(ws);
    std::vector<double> x(static_cast<std::size_t>(adjustment.ParameterCount()));
    std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
    adjustment.Pack(x);
    if (adjustment.Residuals(x, r))
      for (double v : r) f.cost += 0.5 * v * v;
    constexpr int kEvaluations = 3;
    const double jacobianStart = Now();
    int evaluated = 0;
    for (; evaluated < kEvaluations && adjustment.Jacobian(x); ++evaluated) {
    }
    f.perJacobian = evaluated > 0 ? (Now() - jacobianStart) / evaluated : INFINITY;
    ws.running = false;
    timeline.recording = true;
  }
  return f;
}

Figures RunCeres(const CalcWorkspace& ws) {
  CeresModel model(ws);
  model.problem.AddResidualBlock(
      new ceres::AutoDiffCostFunction<FirstCameraDatum, 6, 6>(new FirstCameraDatum), nullptr,
      model.cameras[0].data());
  if (model.cameras.size() > 1)
    model.problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<ScaleDatum, 1, 6, 6>(new ScaleDatum), nullptr,
        model.cameras[0].data(), model.cameras[1].data());
  const ceres::Solver::Summary summary = model.Solve();
  Figures f;
  f.seconds = summary.total_time_in_seconds;
  f.iterations = static_cast<int>(summary.iterations.size()) - 1;
  f.perIteration = f.iterations > 0 ? summary.minimizer_time_in_seconds / f.iterations : 0.0;
  f.perJacobian =
      summary.num_jacobian_evaluations > 0
          ? summary.jacobian_evaluation_time_in_seconds / summary.num_jacobian_evaluations
          : 0.0;
  f.cost = summary.final_cost;
  f.solved = summary.IsSolutionUsable();
  return f;
}

void RunScene(const bench::SceneSize& size, int visibilityPercent, Timeline& timeline,
              CalcWorkspace& ws) {
  const Scene scene = MakeScene(SpreadScene(size.cameras, size.points, 0.5));
  ws.Reset();
  PutScene(scene, ws, false, RandomVisibility(visibilityPercent / 100.0));
  for (int i = 1; i <= scene.imageCount(); ++i) ws.PutFocalLengthPixels(i, 1020.0);
  ws.running = true;
  OrientPhotographs(ws);
  const Start start(ws);

  const Figures ours = RunOurs(ws, timeline, start);
  start.Restore(ws);
  const Figures ceres = RunCeres(ws);
  std::printf(
      "%3d x %-5d %3d%% | %7.3f %3d %7.4f %7.4f %16.9e %s | %7.3f %3d %7.4f %7.4f "
      "%16.9e %s | %9.2e\n",
      size.cameras, size.points, visibilityPercent, ours.seconds, ours.iterations,
      ours.perIteration, ours.perJacobian, ours.cost, ours.solved ? "ok" : "--", ceres.seconds,
      ceres.iterations, ceres.perIteration, ceres.perJacobian, ceres.cost,
      ceres.solved ? "ok" : "--", (ours.cost - ceres.cost) / ceres.cost);
  std::fflush(stdout);
}

// What Calculate does with the workspace's marks: both passes, pass 2 kept only when it is
// better. Returns the passes run.
int CalculateAsTheDocumentDoes(CalcWorkspace& ws, int images) {
  ws.SetFlags(CalcFlags{});
  const PassSummary first = RunCalculation(ws);
  if (!first.Solved() || images < 3) return 1;
  CalcFlags flags;
  flags.calcFocalLength = true;
  ws.SetFlags(flags);
  const CalcResults pass1 = ws.SaveResults();
  const PassSummary second = RunSecondPass(ws, pass1);
  if (!SecondPassKept(second, ws, pass1)) ws.RestoreResults(pass1);
  return 2;
}

double RmsPerCoordinate(double sumOfSquares, int observations) {
  return observations > 0 ? std::sqrt(sumOfSquares / (2.0 * observations)) : NAN;
}

void RunWholeScene(const bench::SceneSize& size, int visibilityPercent, CalcWorkspace& ws) {
  const Scene scene = MakeScene(SpreadScene(size.cameras, size.points, 0.5));
  const auto visible = RandomVisibility(visibilityPercent / 100.0);

  ws.Reset();
  PutScene(scene, ws, false, visible);
  for (int i = 1; i <= scene.imageCount(); ++i) ws.PutFocalLengthPixels(i, 1020.0);
  ws.running = true;
  const double begin = Now();
  const int passes = CalculateAsTheDocumentDoes(ws, scene.imageCount());
  const double ours = Now() - begin;
  const bool solved = ws.IsOriented(1);
  const double oursRms = RmsPerCoordinate(ws.sumOfSquares, ws.observationCount);
  const double focal = ws.cameras[0].c;
  const double sumOfSquares = ws.sumOfSquares;

  // Ceres from the truth itself and from near it (0.3 degrees and 0.01 units off, as the tests'
  // stand-in orientation has it): the true cameras with c as pass 1 holds it, and every point
  // marked twice.
  int observations = 0;
  auto ceresFrom = [&](double angleNoise, double shiftNoise) {
    ws.Reset();
    PutScene(scene, ws, false, visible);
    for (int i = 1; i <= scene.imageCount(); ++i) ws.PutFocalLengthPixels(i, 1020.0);
    TruthOrientation truth;
    truth.scene = &scene;
    truth.images = FirstImages(scene.imageCount());
    truth.angleNoise = angleNoise;
    truth.shiftNoise = shiftNoise;
    truth(ws);
    observations = 0;
    for (int i = 1; i <= scene.imageCount(); ++i)
      for (int p = 1; p <= scene.pointCount(); ++p) observations += ws.IsMarked(i, p);
    return RunCeres(ws);
  };
  const Figures atTruth = ceresFrom(0.0, 0.0);
  const Figures nearTruth = ceresFrom(0.3, 0.01);
  auto ceresRms = [&](const Figures& f) { return std::sqrt(2.0 * f.cost / (2.0 * observations)); };
  std::printf(
      "%3d x %-5d %3d%% %7d | %8.3f %d %s %6.3f %8.2f %17.10e | %7.3f %3d %s %6.3f | %7.3f %3d %s "
      "%6.3f | %6.2f %6.2f\n",
      size.cameras, size.points, visibilityPercent, observations, ours, passes,
      solved ? "ok" : "--", oursRms, focal, sumOfSquares, atTruth.seconds, atTruth.iterations,
      atTruth.solved ? "ok" : "--", ceresRms(atTruth), nearTruth.seconds, nearTruth.iterations,
      nearTruth.solved ? "ok" : "--", ceresRms(nearTruth), ours / atTruth.seconds,
      ours / nearTruth.seconds);
  std::fflush(stdout);
}

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  using namespace korvanel;
  bench::SceneChoice choice;
  std::vector<char*> args(argv, argv + argc);
  const auto whole = std::find_if(args.begin() + 1, args.end(),
                                  [](const char* a) { return std::strcmp(a, "--whole") == 0; });
  const bool wholeMode = whole != args.end();
  if (wholeMode) {
    args.erase(whole);
    choice.sizes = {{20, 3000}, {40, 5000}};
    choice.visibilities = {60, 100};
  }
  if (!bench::ParseSceneArguments(static_cast<int>(args.size()), args.data(), choice)) return 2;
  auto timeline = std::make_unique<Timeline>();
  auto ws = std::make_unique<CalcWorkspace>(timeline.get());
  if (wholeMode) {
    timeline->recording = false;
    std::printf(
        "ours: the whole calculation from the marks (orientation, pass 1, pass 2); Ceres: Solve of "
        "pass 1's problem\nfrom the truth and from near it, one thread, without building the "
        "problem. RMS: pixels per coordinate;\nc: focal length after ours (truth 1000); sum r^2 "
        "of our final model; ratio: ours / Ceres from the truth, from near it.\n"
        "                         |                ours: whole                       | Ceres from "
        "the truth      | Ceres from near it      |    ratio\n"
        "scene       vis      obs |  total s ps    RMS px   c after      sum r^2      |  total s  "
        "it    RMS px |  total s  it    RMS px |  truth   near\n");
    for (const bench::SceneSize& size : choice.sizes)
      for (int visibility : choice.visibilities) RunWholeScene(size, visibility, *ws);
    return 0;
  }
  std::printf(
      "ours: total includes the precisions; Ceres: total excludes building the problem and any "
      "covariance.\n"
      "Jac s: seconds per Jacobian evaluation, the mean (Ceres over its run, ours over three on "
      "the final model).\n"
      "                 |            ours: bundle pass                        |            "
      "Ceres: Solve                              |\n"
      "scene       vis  |  total s  it  s/iter   Jac s       final cost     |  total s  it  "
      "s/iter   Jac s       final cost     | cost diff\n");
  for (const bench::SceneSize& size : choice.sizes)
    for (int visibility : choice.visibilities) RunScene(size, visibility, *timeline, *ws);
  return 0;
}

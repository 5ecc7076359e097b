// The adjustment to control points beside Ceres Solver on the same problem: after pass 1 of a
// calculation (fixed focal length, no distortion), every tenth point is surveyed (a similarity
// of the truth into millimetres of a projected system, 2 mm of noise), the model is moved into
// the control frame, and both adjust it from there with the same rows: the marks and three
// weighted rows per control point in place of the datum. Ceres: as bench_ceres_bundle, but run
// to the optimum (tolerances 1e-14), where its defaults stop a relative 1e-7 above it.
//
//   bench_ceres_control [--scenes=5x200,10x1000,20x3000,40x5000] [--visibility=100,60]
//
// Columns per solver: the adjustment (ours: precisions included), iterations, time per
// iteration, final cost (1/2 sum r^2); the relative difference of the final costs, and the ratio
// of the times per iteration.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "../support/scene_arguments.h"
#include "ceres_costs.h"
#include "framework/message_pump.h"
#include "model/control_points.h"
#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/orientation.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

using bench::Now;

// The starts of the adjustment's evaluations.
class Timeline : public MessagePump {
 public:
  void Pump() override { evaluations.push_back(Now()); }
  std::vector<double> evaluations;
};

struct Figures {
  double seconds = 0.0;
  int iterations = 0;
  double perIteration = 0.0;
  double cost = 0.0;
  bool solved = false;
};

ControlSet Survey(const Scene& scene) {
  test::SeededRandom random(7);
  const Rotation33 r = RotationValues(10.0, -20.0, 150.0);
  ControlSet set;
  for (int p = 1; p <= scene.pointCount(); p += 10) {
    const Point3& q = scene.point(p);
    const double f[3] = {q.x, q.y, -q.z};
    double t[3] = {432100000.0, 5712300000.0, 250000.0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i] += 5000.0 * r.Get(i + 1, j + 1) * f[j];
    ControlPoint c;
    c.point = p;
    c.x = t[0] + random.Symmetric(2.0 * std::sqrt(3.0));
    c.y = t[1] + random.Symmetric(2.0 * std::sqrt(3.0));
    c.z = t[2] + random.Symmetric(2.0 * std::sqrt(3.0));
    c.sigmaXY = c.sigmaZ = 2.0;
    set.points.push_back(c);
  }
  return set;
}

Figures RunOurs(CalcWorkspace& ws, const std::vector<ControlRow>& rows, Timeline& timeline) {
  Figures f;
  ws.running = true;
  timeline.evaluations.clear();
  const double begin = Now();
  const ControlAdjustmentResult result = AdjustToControl(ws, rows);
  f.seconds = Now() - begin;
  // An iteration is one evaluation and a Jacobian (one more and one per camera parameter); the
  // final evaluation ends the last, before the precisions.
  int oriented = 0;
  for (int i = 1; i <= CalcWorkspace::kMaxImages; ++i) oriented += ws.IsOriented(i);
  const std::size_t stride = 2 + 6 * static_cast<std::size_t>(oriented);
  const std::size_t last = static_cast<std::size_t>(result.iterations) * stride;
  f.iterations = result.iterations;
  const std::vector<double>& t = timeline.evaluations;
  f.perIteration = f.iterations > 0 && last < t.size() ? (t[last] - t[0]) / f.iterations : 0.0;
  ws.running = true;
  timeline.evaluations.clear();
  ControlAdjustment adjustment(ws, rows);
  std::vector<double> x(static_cast<std::size_t>(adjustment.ParameterCount()));
  std::vector<double> r(static_cast<std::size_t>(adjustment.ResidualCount()));
  adjustment.Pack(x);
  if (adjustment.Residuals(x, r))
    for (double v : r) f.cost += 0.5 * v * v;
  ws.running = false;
  f.solved = result.succeeded;
  return f;
}

Figures RunCeres(const CalcWorkspace& ws, const std::vector<ControlRow>& rows) {
  CeresModel model(ws);
  for (const ControlRow& row : rows) {
    if (row.point >= static_cast<int>(model.pointOf.size()) || model.pointOf[row.point] < 0)
      continue;
    model.problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<ControlPrior, 3, 3>(
            new ControlPrior{row.x, row.y, row.z, row.wx, row.wy, row.wz}),
        nullptr, model.points[model.pointOf[row.point]].data());
  }
  // Converged to the optimum, to compare it with ours.
  const ceres::Solver::Summary summary = model.Solve(1e-14);
  Figures f;
  f.seconds = summary.total_time_in_seconds;
  f.iterations = static_cast<int>(summary.iterations.size()) - 1;
  f.perIteration = f.iterations > 0 ? summary.minimizer_time_in_seconds / f.iterations : 0.0;
  f.cost = summary.final_cost;
  f.solved = summary.IsSolutionUsable();
  return f;
}

void RunScene(const bench::SceneSize& size, int visibilityPercent, CalcWorkspace& ws,
              Timeline& timeline) {
  const Scene scene = MakeScene(SpreadScene(size.cameras, size.points, 0.5));
  ws.Reset();
  PutScene(scene, ws, false, RandomVisibility(visibilityPercent / 100.0));
  for (int i = 1; i <= scene.imageCount(); ++i) ws.PutFocalLengthPixels(i, 1020.0);
  ws.SetFlags(CalcFlags{});
  if (!RunCalculationPass(ws, OrientPhotographs).Solved()) {
    std::printf("%3d x %-5d %3d%% | pass 1 failed\n", size.cameras, size.points, visibilityPercent);
    return;
  }
  const std::optional<ControlStart> start = MoveWorkspaceToControl(ws, Survey(scene));
  if (!start) {
    std::printf("%3d x %-5d %3d%% | no control frame\n", size.cameras, size.points,
                visibilityPercent);
    return;
  }
  const CalcResults moved = ws.SaveResults();
  const Figures ours = RunOurs(ws, start->rows, timeline);
  ws.RestoreResults(moved);
  const Figures ceres = RunCeres(ws, start->rows);
  std::printf(
      "%3d x %-5d %3d%% %4zu | %7.3f %3d %7.4f %16.9e %s | %7.3f %3d %7.4f %16.9e %s | %9.2e "
      "%5.2f\n",
      size.cameras, size.points, visibilityPercent, start->rows.size(), ours.seconds,
      ours.iterations, ours.perIteration, ours.cost, ours.solved ? "ok" : "--", ceres.seconds,
      ceres.iterations, ceres.perIteration, ceres.cost, ceres.solved ? "ok" : "--",
      (ours.cost - ceres.cost) / ceres.cost,
      ceres.perIteration > 0.0 ? ours.perIteration / ceres.perIteration : 0.0);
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
      "ours: total includes the precisions, s/iter does not; Ceres: total excludes building the "
      "problem.\n"
      "                      |       ours: adjustment to control          |       Ceres: Solve "
      "                        |\n"
      "scene       vis  ctl  |  total s  it  s/iter       final cost     |  total s  it  s/iter"
      "       final cost     | cost diff  time ratio\n");
  for (const bench::SceneSize& size : choice.sizes)
    for (int visibility : choice.visibilities) RunScene(size, visibility, *ws, *timeline);
  return 0;
}

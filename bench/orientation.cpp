// The initial orientation, which dominates a calculation with many photographs: the whole
// OrientPhotographs, and one residual evaluation of its inner loop.
//
// Scenes from the solver tests' fixture with full visibility, so every pair ties and each
// photograph is oriented against photograph 1. Each run starts the generator afresh with seed
// -1, as the first calculation after start-up does, so runs are comparable. At 4 degrees between
// neighbouring photographs the 40 span 156 degrees and every pair succeeds early. At the
// fixture's 20 degrees they go twice round the ball: photograph 10, facing 1 from behind, lies
// outside the random starts and ends wrong, the points re-triangulated with it then mislead every
// later photograph through its known points, and those take many more starts: the slow case.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "solver/orientation.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"

namespace korvanel {
namespace {

Scene RingScene(int cameras, int points, double stepDegrees) {
  SceneOptions options;
  options.cameraCount = cameras;
  options.pointCount = points;
  options.stepDegrees = stepDegrees;
  return MakeScene(options);
}

void BM_OrientPhotographs(benchmark::State& state) {
  const Scene scene = RingScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                static_cast<double>(state.range(2)));
  auto workspace = std::make_unique<CalcWorkspace>();
  CallbackMessagePump pump;
  workspace->SetMessagePump(&pump);
  for (auto _ : state) {
    state.PauseTiming();
    workspace->Reset();
    PutScene(scene, *workspace, false);
    workspace->running = true;
    SubtractiveRandom random(-1);
    state.ResumeTiming();
    OrientPhotographsWith(*workspace, [&random] { return random.Next(); });
    benchmark::DoNotOptimize(workspace->cameras[0]);
  }
  int oriented = 0;
  for (int i = 1; i <= scene.imageCount(); ++i) oriented += workspace->IsOriented(i) ? 1 : 0;
  state.counters["oriented"] = oriented;
  state.counters["evaluations"] = pump.count();
}
BENCHMARK(BM_OrientPhotographs)
    ->ArgNames({"photos", "points", "step"})
    ->Args({10, 1000, 20})
    ->Args({40, 5000, 4})
    ->Args({40, 5000, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One RelativeResiduals evaluation of photograph 3 against 2 with 5000 common and 5000 known
// points (n = 15001), the unit the orientation repeats up to 800 times per start.
void BM_RelativeResiduals(benchmark::State& state) {
  const Scene scene = RingScene(3, 5000, 20);
  auto workspace = std::make_unique<CalcWorkspace>();
  PutScene(scene, *workspace, false);
  workspace->running = true;
  workspace->PutCamera(2, scene.camera(2));
  for (int p = 1; p <= scene.pointCount(); ++p) {
    workspace->worldX[p - 1] = scene.point(p).x;
    workspace->worldY[p - 1] = scene.point(p).y;
    workspace->worldZ[p - 1] = scene.point(p).z;
  }
  RelativeResiduals residuals(*workspace, 2, 3);
  std::vector<double> r(static_cast<std::size_t>(residuals.Count()));
  const CameraRecord& c = scene.camera(3);
  const double x[6] = {c.alpha, c.beta, c.gamma, c.X0, c.Y0, c.Z0};
  for (auto _ : state) {
    residuals.Evaluate(x, r.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["n"] = residuals.Count();
}
BENCHMARK(BM_RelativeResiduals)->Unit(benchmark::kMicrosecond);

// The pair test that follows every iteration: 5000 triangulations.
void BM_PointsInFront(benchmark::State& state) {
  const Scene scene = RingScene(2, 5000, 20);
  auto workspace = std::make_unique<CalcWorkspace>();
  PutScene(scene, *workspace, true);
  workspace->running = true;
  RelativeResiduals residuals(*workspace, 1, 2);
  for (auto _ : state) benchmark::DoNotOptimize(residuals.PointsInFront());
}
BENCHMARK(BM_PointsInFront)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

// The initial orientation, which dominates a calculation with many photographs: the whole
// OrientPhotographs, and one residual evaluation of its inner loop.
//
// Scenes from the solver tests' fixture with full visibility, so every pair ties and each
// photograph is oriented against photograph 1. Each run starts the generator afresh with seed
// -1, as the first calculation after start-up does, so runs are comparable. At 4 degrees between
// neighbouring photographs the 40 span 156 degrees and every pair succeeds early. At the
// fixture's 20 degrees they go twice round the ball: photograph 10, facing 1 from behind, lies
// outside the random starts. Without the fallback it ends wrong, the points re-triangulated with
// it then mislead every later photograph through its known points, and those take many more
// starts (11.2 s, 161k evaluations); the fallback orients it from the essential matrix and the
// later photographs stay fast (3.8 s, 60k evaluations).
//
// The fallback of an orientation whose random starts failed, on a walk forward with a wide lens
// (the starts' blind spot): FallbackStarts alone (OpenCV's essential matrix, and the resection
// when the points are known), and the whole fallback per photograph as the difference between
// RelativeOrientationWith with and without it (its starts refined by Levenberg-Marquardt).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "solver/orientation.h"
#include "solver/orientation_fallback.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"
#include "support/camera_at_origin.h"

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

// Two photographs 1600 x 1200 with c = 700 (97 degrees across), the second one unit further
// along the viewing axis and turned a little; the points 6 to 30 units ahead, marks with up to
// half a pixel of noise.
Scene ForwardScene(int points) {
  Scene scene;
  const CameraRecord first = test::CameraAtOrigin(1600, 1200, 700.0);
  CameraRecord second = first;
  second.alpha = -1.5;
  second.beta = -2.5;
  second.gamma = -0.8;
  const Rotation33 r = RotationValues(second.alpha, second.beta, second.gamma);
  const double o[3] = {0.06 / std::sqrt(1.0045), -0.03 / std::sqrt(1.0045), 1 / std::sqrt(1.0045)};
  second.X0 = -(r.m[0] * o[0] + r.m[1] * o[1] + r.m[2] * o[2]);
  second.Y0 = -(r.m[3] * o[0] + r.m[4] * o[1] + r.m[5] * o[2]);
  second.Z0 = -(r.m[6] * o[0] + r.m[7] * o[1] + r.m[8] * o[2]);
  scene.cameras = {first, second};
  test::SeededRandom random(77);
  auto inside = [](const PixelPosition& m) {
    return m.x >= 0 && m.x <= 1600 && m.y >= 0 && m.y <= 1200;
  };
  while (scene.pointCount() < points) {
    const double depth = 6.0 + 24.0 * random.Next();
    const Point3 X{o[0] + depth * random.Symmetric(1.1), o[1] + depth * random.Symmetric(0.8),
                   o[2] + depth};
    if (inside(ProjectPoint(first, X)) && inside(ProjectPoint(second, X)))
      scene.points.push_back(X);
  }
  for (const CameraRecord& camera : scene.cameras) {
    std::vector<PixelPosition> marks;
    for (const Point3& X : scene.points) {
      PixelPosition m = ProjectPoint(camera, X);
      m.x += random.Symmetric(0.5);
      m.y += random.Symmetric(0.5);
      marks.push_back(m);
    }
    scene.marks.push_back(std::move(marks));
  }
  return scene;
}

// The extra starts of photograph 2 against 1; with known = 1 its points are also known world
// points, so that the resection runs too; with random = 1 the marks in photograph 2 are random,
// the worst case: no consensus, RANSAC runs all its iterations and finds no start.
void BM_FallbackStarts(benchmark::State& state) {
  const Scene scene = ForwardScene(static_cast<int>(state.range(0)));
  auto workspace = std::make_unique<CalcWorkspace>();
  PutScene(scene, *workspace, false);
  workspace->PutCamera(1, scene.camera(1));
  if (state.range(2) != 0) {
    test::SeededRandom random(3);
    for (int p = 1; p <= scene.pointCount(); ++p)
      workspace->PutImagePoint(2, p, 1600 * random.Next(), 1200 * random.Next());
  }
  if (state.range(1) != 0)
    for (int p = 1; p <= scene.pointCount(); ++p) {
      workspace->worldX[p - 1] = scene.point(p).x;
      workspace->worldY[p - 1] = scene.point(p).y;
      workspace->worldZ[p - 1] = scene.point(p).z;
    }
  std::size_t starts = 0;
  for (auto _ : state) {
    const std::vector<FallbackStart> found = FallbackStarts(*workspace, 1, 2);
    starts = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["starts"] = static_cast<double>(starts);
}
BENCHMARK(BM_FallbackStarts)
    ->ArgNames({"points", "known", "random"})
    ->Args({100, 0, 0})
    ->Args({500, 0, 0})
    ->Args({500, 1, 0})
    ->Args({2000, 0, 0})
    ->Args({500, 0, 1})
    ->Unit(benchmark::kMillisecond);

// The orientation of photograph 2 against 1 on the forward scene, where all 250 random starts
// fail: with the fallback (on = 1) and without; the difference is the fallback's cost.
void BM_ForwardRelativeOrientation(benchmark::State& state) {
  const Scene scene = ForwardScene(static_cast<int>(state.range(0)));
  const OrientationFallback fallback =
      state.range(1) != 0 ? OrientationFallback::kOn : OrientationFallback::kOff;
  auto workspace = std::make_unique<CalcWorkspace>();
  CallbackMessagePump pump;
  workspace->SetMessagePump(&pump);
  PutScene(scene, *workspace, false);
  workspace->running = true;
  workspace->PutCamera(1, scene.camera(1));
  for (auto _ : state) {
    SubtractiveRandom random(-1);
    RelativeOrientationWith(
        *workspace, 1, 2, [&random] { return random.Next(); }, fallback);
    benchmark::DoNotOptimize(workspace->cameras[1]);
  }
  state.counters["pair residual"] = MaxPairResidual(*workspace, 1, 2);
  state.counters["evaluations"] =
      benchmark::Counter(pump.count(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ForwardRelativeOrientation)
    ->ArgNames({"points", "on"})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

// Tools > Triangulate points at full capacity: 5000 random points (the insertion alone), and
// 4997 selected points through the command on a project (the most the point numbers allow with
// the three helper points). Target: under 1 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"
#include "model/triangulation.h"

namespace korvanel {
namespace {

constexpr double kWidth = 6000.0, kHeight = 4000.0;

std::vector<TriangulationVertex> RandomPoints(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(0.0, kWidth), y(0.0, kHeight);
  std::vector<TriangulationVertex> points(static_cast<std::size_t>(count));
  for (TriangulationVertex& p : points) p = {x(random), y(random)};
  return points;
}

void BM_DelaunayTriangles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // The enclosing triangle the command builds for the bounding box of the picture.
  std::vector<TriangulationVertex> vertices = {{-99.0 * kWidth, -3.0 * kHeight},
                                               {-99.0 * kWidth, 4.0 * kHeight},
                                               {100.0 * kWidth, 0.5 * kHeight}};
  for (const TriangulationVertex& p : RandomPoints(count, 3)) vertices.push_back(p);
  std::size_t triangles = 0;
  for (auto _ : state) {
    const std::vector<TriangulationTriangle> result = DelaunayTriangles(vertices);
    triangles = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_DelaunayTriangles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

struct Project {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
};

void BM_TriangulatePointsCommand(benchmark::State& state) {
  const int count = MAX_POINT_NUMBER - 3;
  const std::vector<TriangulationVertex> points = RandomPoints(count, 5);
  const std::vector<std::uint8_t> selected(MAX_POINT_NUMBER, 1);
  int polygons = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<Project>();
    CKorvanelDoc& doc = project->doc;
    doc.imageCount = 1;
    for (int p = 1; p <= count; ++p) doc.SetPoint(1, p, points[p - 1].x, points[p - 1].y);
    state.ResumeTiming();
    TriangulatePoints(doc, 1, selected);
    polygons = doc.polygonCount;
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
  state.counters["polygons"] = polygons;
}
BENCHMARK(BM_TriangulatePointsCommand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

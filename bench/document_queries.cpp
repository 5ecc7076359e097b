// Hit tests that run on every mouse move of a drag, at full capacity.
#include <benchmark/benchmark.h>

#include <random>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

struct Project {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
};

// 5000 points at random and 5000 quadrilaterals of random corners, each spanning much of the
// picture so that most of them straddle any probe row: the worst case of the crossing test.
Project& RandomProject() {
  static Project* project = [] {
    auto* p = new Project;
    CKorvanelDoc& doc = p->doc;
    doc.imageCount = 1;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0.0, 4000.0);
    for (int n = 1; n <= MAX_POINT_NUMBER; ++n)
      doc.SetPoint(1, n, coordinate(random), coordinate(random));
    std::uniform_int_distribution<int> point(1, MAX_POINT_NUMBER);
    for (int n = 0; n < MAX_POLYGONS; ++n)
      doc.AddPolygon(1, {point(random), point(random), point(random), point(random)});
    for (int n = 0; n < MAX_LINES; ++n) doc.AddLine(point(random), point(random));
    doc.ClearUndo();
    return p;
  }();
  return *project;
}

// A modelled facade: a 70 x 70 grid of points whose cells are the polygons (4761 of them, the
// rest of the 5000 repeated), as a real project looks.
Project& FacadeProject() {
  static Project* project = [] {
    auto* p = new Project;
    CKorvanelDoc& doc = p->doc;
    doc.imageCount = 1;
    constexpr int kGrid = 70;
    auto gridPoint = [](int row, int col) { return row * kGrid + col + 1; };
    for (int row = 0; row < kGrid; ++row)
      for (int col = 0; col < kGrid; ++col)
        doc.SetPoint(1, gridPoint(row, col), 100.0 + col * 55.0 + row * 0.5, 100.0 + row * 55.0);
    for (int n = 0; doc.GetPolygonCount() < MAX_POLYGONS; ++n) {
      const int cell = n % ((kGrid - 1) * (kGrid - 1));
      const int row = cell / (kGrid - 1), col = cell % (kGrid - 1);
      doc.AddPolygon(1, {gridPoint(row, col), gridPoint(row, col + 1), gridPoint(row + 1, col + 1),
                         gridPoint(row + 1, col)});
    }
    doc.ClearUndo();
    return p;
  }();
  return *project;
}

void BM_FindNearestPoint(benchmark::State& state) {
  CKorvanelDoc& doc = RandomProject().doc;
  double x = 0.0;
  for (auto _ : state) {
    int point = 0;
    double distance = 0.0;
    doc.FindNearestPoint(1, x, 2000.0, point, distance);
    benchmark::DoNotOptimize(point);
    x = x > 4000.0 ? 0.0 : x + 13.0;
  }
}
BENCHMARK(BM_FindNearestPoint);

template <Project& (*Make)()>
void BM_FindPolygonAt(benchmark::State& state) {
  CKorvanelDoc& doc = Make().doc;
  double x = 100.0;
  for (auto _ : state) {
    int polygon = 0;
    double distance = 0.0;
    doc.FindPolygonAt(1, x, 2000.0, polygon, distance);
    benchmark::DoNotOptimize(polygon);
    x = x > 3900.0 ? 100.0 : x + 13.0;
  }
}
BENCHMARK(BM_FindPolygonAt<FacadeProject>)->Name("BM_FindPolygonAt/facade");
BENCHMARK(BM_FindPolygonAt<RandomProject>)->Name("BM_FindPolygonAt/random_worst_case");

void BM_FindNearestLine(benchmark::State& state) {
  CKorvanelDoc& doc = RandomProject().doc;
  for (auto _ : state) {
    int line = 0;
    double distance = 0.0;
    doc.FindNearestLine(1, 1234.0, 2000.0, line, distance);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FindNearestLine);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

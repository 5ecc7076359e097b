// One point proposal on a 24-megapixel photograph (6000 x 4000), target: within 100 ms, so that
// the application may search while the user waits:
//   Window:  a window of radius 20 round a position predicted from neighbours;
//   Segment: a strip 9 px wide along a 4000 px epipolar segment across the photograph (a point
//            marked on one oriented photograph, with world points at many depths);
//   Neighbours: the whole proposal of a point from ten shared points, prediction included.
// The second photograph is the first turned by 20 degrees, so the template is warped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "image/raster_image.h"
#include "vision/point_match.h"
#include "vision/point_proposal.h"

namespace korvanel {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kTurn = 20.0 * 3.14159265358979 / 180.0;

// Smooth noise, the same at a place whatever picture it is drawn into.
unsigned Stone(double x, double y) {
  auto hash = [](int i, int j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h ^ (h >> 15)) & 255u;
  };
  unsigned v = 0;
  for (int cell : {2, 5, 11}) {
    v += hash(static_cast<int>(std::floor(x / cell)) + cell * 100000,
              static_cast<int>(std::floor(y / cell)));
  }
  return v / 3;
}

// Where photograph 1's (x, y) lies on photograph 2: turned about the centre.
PixelPosition Turned(double x, double y) {
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, c = std::cos(kTurn), s = std::sin(kTurn);
  return {cx + c * (x - cx) - s * (y - cy), cy + s * (x - cx) + c * (y - cy)};
}

struct Pair {
  RasterImage first{kWidth, kHeight};
  RasterImage second{kWidth, kHeight};
  Pair() {
    const double c = std::cos(kTurn), s = std::sin(kTurn);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* a = first.PixelAt(x, y);
        a[0] = a[1] = a[2] = static_cast<std::uint8_t>(Stone(x + 0.5, y + 0.5));
        // The inverse turn finds what photograph 2 shows at (x, y).
        const double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
        std::uint8_t* b = second.PixelAt(x, y);
        b[0] = b[1] = b[2] = static_cast<std::uint8_t>(
            Stone(kWidth / 2.0 + c * dx + s * dy, kHeight / 2.0 - s * dx + c * dy));
      }
    }
  }
};

const Pair& Photographs() {
  static const std::unique_ptr<Pair> pair = std::make_unique<Pair>();
  return *pair;
}

const LocalAffine kTurnMap{std::cos(kTurn), -std::sin(kTurn), std::sin(kTurn), std::cos(kTurn)};

void BM_Window(benchmark::State& state) {
  const Pair& pair = Photographs();
  const PixelPosition at{3100.5, 1900.5}, truth = Turned(at.x, at.y);
  const PixelPosition guess{truth.x + 6, truth.y - 4};
  for (auto _ : state) {
    const PointMatch match =
        MatchPoint(pair.first, at, pair.second, kTurnMap, {guess, guess, 20.0});
    if (!match.accepted) state.SkipWithError("no match");
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond);

void BM_Segment(benchmark::State& state) {
  const Pair& pair = Photographs();
  const PixelPosition at{3100.5, 1900.5}, truth = Turned(at.x, at.y);
  // A diagonal segment through the truth, 4000 px long.
  const PixelPosition from{truth.x - 3200, truth.y - 2400}, to{truth.x + 3200, truth.y + 2400};
  for (auto _ : state) {
    const PointMatch match = MatchPoint(pair.first, at, pair.second, kTurnMap, {from, to, 4.5});
    if (!match.found) state.SkipWithError("no match");
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_Segment)->Unit(benchmark::kMillisecond);

void BM_Neighbours(benchmark::State& state) {
  const Pair& pair = Photographs();
  ProposalScene scene;
  scene.photographs.resize(2);
  scene.photographs[0].image = &pair.first;
  scene.photographs[1].image = &pair.second;
  for (int k = 0; k < 10; ++k) {
    const double x = 2600.0 + 110.0 * k, y = 1500.0 + 90.0 * ((k * 7) % 10);
    scene.photographs[0].marks.push_back({x, y});
    scene.photographs[1].marks.push_back(Turned(x, y));
  }
  scene.photographs[0].marks.push_back({3100.5, 1900.5});
  scene.photographs[1].marks.push_back({NOT_SET, NOT_SET});
  for (auto _ : state) {
    const Proposal proposal = ProposePoint(scene, 11, 2);
    if (!proposal.match.accepted) state.SkipWithError("no proposal");
    benchmark::DoNotOptimize(proposal);
  }
}
BENCHMARK(BM_Neighbours)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

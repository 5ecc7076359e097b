#include "solver/suspect_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

struct Swap {
  int image = 0;  // 0: no marks exchanged
  int a = 0, b = 0;
};

// Five photographs of 30 points, marks moved by up to `noise` pixels, points a and b of one
// photograph exchanged (a mistaken reference); the pass starts near the truth.
std::vector<SuspectMark> Suspects(std::uint64_t seed, double noise, Swap swap) {
  SceneOptions options = SpreadScene(5, 30, noise);
  options.seed = seed;
  const Scene scene = MakeScene(options);
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, false);
  if (swap.image != 0) {
    const std::size_t a = CalcWorkspace::ImageIndex(swap.image, swap.a);
    const std::size_t b = CalcWorkspace::ImageIndex(swap.image, swap.b);
    std::swap(ws->imageX[a], ws->imageX[b]);
    std::swap(ws->imageY[a], ws->imageY[b]);
  }
  TruthOrientation orient;
  orient.scene = &scene;
  orient.images = FirstImages(scene.imageCount());
  orient.seed = seed;
  RunCalculationPass(*ws, [&orient](CalcWorkspace& w) { orient(w); });
  // An exchange across most of the photograph fails the whole calculation (the largest residual
  // stays above 250 pixels); it then names nothing and counts against the test.
  return ws->suspectMarks;
}

// A swap picked from the seed: photograph 1 .. 5, two different points.
Swap SwapOf(std::uint64_t seed) {
  test::SeededRandom random(seed * 7919 + 1);
  Swap swap;
  swap.image = 1 + static_cast<int>(random.Next() * 5);
  swap.a = 1 + static_cast<int>(random.Next() * 30);
  do {
    swap.b = 1 + static_cast<int>(random.Next() * 30);
  } while (swap.b == swap.a);
  return swap;
}

TEST(SuspectMarks, AnExchangedReferenceIsNamedFirst) {
  int named = 0;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    const Swap swap = SwapOf(seed);
    const std::vector<SuspectMark> suspects = Suspects(seed, 1.0, swap);
    ASSERT_LE(suspects.size(), static_cast<std::size_t>(kListedSuspects));
    if (suspects.empty()) continue;
    const SuspectMark& first = suspects.front();
    named += first.image == swap.image && (first.point == swap.a || first.point == swap.b);
    EXPECT_GT(first.residual, 1.0);
    EXPECT_LT(first.rmsAfter, first.rmsBefore);
  }
  EXPECT_GE(named, 95);
}

TEST(SuspectMarks, WellMarkedProjectsListNone) {
  int quiet = 0;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) quiet += Suspects(seed, 1.0, {}).empty();
  EXPECT_GE(quiet, 95);
  // Exact marks: nothing at all to name.
  EXPECT_TRUE(Suspects(1, 0.0, {}).empty());
}

}  // namespace
}  // namespace korvanel

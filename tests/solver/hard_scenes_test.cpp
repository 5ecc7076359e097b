// Scene families the usual calculation meets in real work, from marks alone: what the calculation
// makes of each must be the right model (the minimum the adjustment reaches from the truth) or an
// honest doubt, never a wrong model passed off as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/depth_reversal.h"
#include "solver/incremental_orientation.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

enum class Path { kUsual, kDamped, kIncremental };

Path PathOf(const PassSummary& pass) {
  if (pass.path == ModelPath::kDampedFromIncremental) return Path::kIncremental;
  return pass.Damped() ? Path::kDamped : Path::kUsual;
}

struct HardCase {
  std::string name;
  std::function<Scene()> make;
  Path path;          // the way that finds the right model
  int farPoints = 0;  // the last points of the scene, which no model can place
};

Scene Forward(std::uint64_t seed) {
  ForwardOptions options;
  options.seed = seed;
  return ForwardMotionScene(options);
}

Scene ForwardWithFarPoints(std::uint64_t seed) {
  return ForwardMotionScene(FarPointsOptions(seed));
}

TEST(HardScenes, EachFamilyGetsTheRightModelOnItsWay) {
  const HardCase cases[] = {
      // Before the depth reversal was tried, the usual calculation ended in the reversed model
      // of this one, at an RMS only 13 % above the right one and nothing doubting it.
      {"narrow view", [] { return MakeScene(NarrowViewOptions(8, 136, 0.4, 1)); }, Path::kDamped},
      {"2.5 px noise", [] { return MakeScene(SpreadScene(8, 136, 2.5)); }, Path::kUsual},
      {"40 photographs, every point on each", [] { return MakeScene(SpreadScene(40, 300, 0.5)); },
       Path::kUsual},
      // The usual attempts all fail on a camera moving forward.
      {"forward motion, seed 1", [] { return Forward(1); }, Path::kIncremental},
      {"forward motion, seed 3", [] { return Forward(3); }, Path::kIncremental},
      // A few points far ahead, seen by two photographs each: the adjustment drove them out
      // until the system was singular at the right minimum, the incremental way kept no model,
      // and what was left was a wrong one from the usual starts (RMS 8 pixels, right: 1.07).
      {"forward motion, far points seen twice, seed 1", [] { return ForwardWithFarPoints(1); },
       Path::kIncremental, FarPointsOptions(1).farPoints},
      {"forward motion, far points seen twice, seed 2", [] { return ForwardWithFarPoints(2); },
       Path::kIncremental, FarPointsOptions(1).farPoints},
  };
  for (const HardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene = c.make();
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false, InsidePicture(scene)); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    ASSERT_GT(truth.observations, 0);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculation(*ws);
    ASSERT_TRUE(ws->IsOriented(1));
    EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    EXPECT_FALSE(pass.unconfirmed);
    EXPECT_FALSE(ws->fitDoubtful);
    EXPECT_EQ(PathOf(pass), c.path);
    // Every point held is named, and no other: a right model elsewhere holds none.
    for (int p : ws->heldPoints) EXPECT_FALSE(ws->IsWorldPointSet(p)) << p;
    int farHeld = 0;
    for (int p = scene.pointCount() - c.farPoints + 1; p <= scene.pointCount(); ++p)
      farHeld += std::count(ws->heldPoints.begin(), ws->heldPoints.end(), p) > 0;
    if (c.farPoints == 0) {
      EXPECT_TRUE(ws->heldPoints.empty());
    } else {
      EXPECT_GT(farHeld, 0);
    }
  }
}

TEST(HardScenes, FromTheDepthReversedModelTheRightOneIsFound) {
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    const Scene scene = MakeScene(NarrowViewOptions(8, 136, 0.4, seed));
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    // The pass starts at the reversed model, exactly, and the adjustment holds it there.
    TruthOrientation reversed;
    reversed.scene = &scene;
    reversed.images = FirstImages(scene.imageCount());
    reversed.angleNoise = reversed.shiftNoise = 0.0;
    reversed.then = [](CalcWorkspace& ws) { ASSERT_TRUE(ReverseDepth(ws)); };
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculationPass(*ws, reversed);
    ASSERT_TRUE(ws->IsOriented(1));
    EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    EXPECT_TRUE(pass.Damped());
    EXPECT_LT(CameraError(*ws, scene), 0.05);
  }
}

TEST(HardScenes, AModelOffTheTruthIsNeverPassedOffAsRight) {
  // Forward motion over ten photographs with more noise: models that one chain alone reaches.
  for (std::uint64_t seed : {1, 2}) {
    SCOPED_TRACE(seed);
    ForwardOptions options;
    options.cameraCount = 10;
    options.pointCount = 400;
    options.pixelNoise = 1.5;
    options.seed = seed;
    const Scene scene = ForwardMotionScene(options);
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false, InsidePicture(scene)); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculation(*ws);
    if (!ws->IsOriented(1)) continue;  // "could not calculate" is honest too
    if (!pass.unconfirmed && !ws->fitDoubtful) {
      EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    }
  }
}

TEST(HardScenes, APointStuckAtAWrongDepthIsPlacedAgainAndNoOther) {
  SceneOptions options;
  options.cameraCount = 4;
  options.pointCount = 30;
  const Scene scene = MakeScene(options);
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, true);
  for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(*ws, p, scene.point(p));
  EXPECT_EQ(PlacePointsAgain(*ws), 0);

  // Point 7 moved along photograph 1's ray (photograph 1 sits at the origin, not turned) to
  // twice its depth still fits its mark there, but no other.
  const Point3 truth = scene.point(7);
  SetWorldPoint(*ws, 7, {2.0 * truth.x, 2.0 * truth.y, 2.0 * truth.z});
  EXPECT_EQ(PlacePointsAgain(*ws), 1);
  EXPECT_NEAR(ws->worldX[6], truth.x, 1e-6);
  EXPECT_NEAR(ws->worldY[6], truth.y, 1e-6);
  EXPECT_NEAR(ws->worldZ[6], truth.z, 1e-6);
}

}  // namespace
}  // namespace korvanel

/*
 * Checks the two ways a project of exactly two photographs is handled: EssentialMatrixConfirms,
 * which judges a finished model, and RobustPairStart, which builds a model from the marks.
 * Synthetic scenes supply marks whose true cameras and points are known. A workspace is filled
 * from the scene, brought to a model by a calculation pass or by the robust start, and then
 * compared with that truth or spoiled on purpose to see it rejected.
 */
#include "solver/pair_confirmation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

// The scene's photographs adjusted from their truth: the right model of its marks.
std::unique_ptr<CalcWorkspace> RightModel(const Scene& scene) {
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, false);
  TruthOrientation truth;
  truth.scene = &scene;
  truth.images = FirstImages(scene.imageCount());
  // The pass starts from the exact cameras, so the model differs from the truth only by what the
  // noise in the marks does to the adjustment.
  truth.angleNoise = truth.shiftNoise = 0.0;
  RunCalculationPass(*ws, truth);
  return ws;
}

TEST(PairConfirmation, TheEssentialMatrixConfirmsOnlyTheRightModelOfAPair) {
  StereoOptions options;
  options.mismatch[0] = options.mismatch[1] = 0.0;
  const Scene scene = StereoPairScene(options);
  auto ws = RightModel(scene);
  ASSERT_TRUE(ws->IsOriented(2));
  EXPECT_TRUE(EssentialMatrixConfirms(*ws));

  // Turned by more than the agreeing angle, or its baseline turned so.
  for (int field : {0, 1, 2}) {
    SCOPED_TRACE(field);
    CalcWorkspace& turned = *ws;
    const double kept = turned.cameras[1].Value(field);
    // Fields 0 to 2 are alpha, beta and gamma. Each is put back before the next, so one wrong
    // angle alone must be enough for a refusal.
    turned.cameras[1].Value(field) = kept + 2.0 * kAgreeingDegrees;
    EXPECT_FALSE(EssentialMatrixConfirms(turned));
    turned.cameras[1].Value(field) = kept;
  }
  const double y = ws->cameras[1].Y0;
  // The angles stay right here, so only the direction of the translation can give the model away.
  ws->cameras[1].Y0 = y + 0.03;  // 1.7 degrees off the baseline of one unit
  EXPECT_FALSE(EssentialMatrixConfirms(*ws));
  ws->cameras[1].Y0 = y;
  // Confirmed again once restored, so the refusal below can come only from the added mark.
  EXPECT_TRUE(EssentialMatrixConfirms(*ws));

  // A photograph with marks left out: the pair is not the whole project.
  ws->PutImagePoint(3, 1, 100.0, 100.0);
  EXPECT_FALSE(EssentialMatrixConfirms(*ws));
}

TEST(PairConfirmation, AProjectOfThreePhotographsHasOtherWays) {
  const Scene scene = MakeScene(SpreadScene(3, 40, 0.5));
  auto ws = RightModel(scene);
  ASSERT_TRUE(ws->IsOriented(3));
  EXPECT_FALSE(EssentialMatrixConfirms(*ws));
}

// The rotation between two cameras, degrees.
double RotationAngle(const CameraRecord& a, const CameraRecord& b) {
  const Rotation33 ra = RotationValues(a.alpha, a.beta, a.gamma);
  const Rotation33 rb = RotationValues(b.alpha, b.beta, b.gamma);
  // The sum of the products of matching elements is the trace of Ra Rbᵀ, which is 1 + 2
  // cos(angle): equal rotations give 3 and so 0 degrees, a half turn gives -1 and so 180.
  double trace = 0.0;
  for (int k = 0; k < 9; ++k) trace += ra.m[k] * rb.m[k];
  // Rounding can carry the cosine just past 1, where acos would return NaN; hence the clamp.
  return std::acos(std::clamp(0.5 * (trace - 1.0), -1.0, 1.0)) * 180.0 / M_PI;
}

// p counts from 1 and its world point must be set already, as the coordinates are read unchecked.
bool InFront(const CameraRecord& camera, const CalcWorkspace& ws, int p) {
  const Point3 x{ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]};
  return ProjectPointWithDepth(PrepareProjection(camera), x).w > 0.0;
}

TEST(PairConfirmation, TheRobustStartHoldsThePoseAgainstMismatches) {
  struct Case {
    const char* what;
    double mismatch;  // pixels, on both mismatched marks (the second 0.7 times)
    bool across;      // across the epipolar lines instead of along them
    bool behind;      // their points placed where their rays meet, behind the photographs
  };
  const Case cases[] = {
      {"none", 0.0, false, false},
      // Within the points' parallax: a wrong depth in front, no residual.
      {"40 px along", 40.0, false, false},
      {"250 px along, beyond infinity", 250.0, false, true},
      {"400 px along, beyond infinity", 400.0, false, true},
      {"60 px across", 60.0, true, false},
      {"300 px across", 300.0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantOptions options;
    // The scene's own mismatches are switched off, as each case adds its own below.
    options.mismatch[0] = options.mismatch[1] = 0.0;
    Scene scene = PlantPairScene(options);
    for (int k = 0; k < 2; ++k) {
      // The pair stands side by side, so the epipolar lines run roughly along x and y leads across
      // them. At 250 pixels point 41 moves by 250 and point 171 by 175.
      PixelPosition& mark = scene.marks[1][kPlantMismatches[k] - 1];
      (c.across ? mark.y : mark.x) += (k == 0 ? 1.0 : 0.7) * c.mismatch;
    }
    auto ws = std::make_unique<CalcWorkspace>();
    PutScene(scene, *ws, true);
    ws->running = true;
    // A leftover entry, which the start must clear; the mismatched marks must not add any either.
    ws->suspectMarks.push_back({});
    ASSERT_TRUE(RobustPairStart(*ws));
    EXPECT_TRUE(ws->suspectMarks.empty());
    const CameraRecord& b = ws->cameras[1];
    // At c = 500 pixels 0.05 degrees is about 0.44 pixels, so a mismatch of 40 pixels or more must
    // have next to no pull on the pose.
    EXPECT_LT(RotationAngle(b, scene.camera(2)), 0.05);
    EXPECT_NEAR(std::hypot(b.X0, b.Y0, b.Z0), 1.0, 1e-9);  // the model's baseline
    for (int p = 1; p <= scene.pointCount(); ++p) {
      ASSERT_TRUE(ws->IsWorldPointSet(p)) << p;
      const bool mismatched = p == kPlantMismatches[0] || p == kPlantMismatches[1];
      // Even a mismatched point must get a position; it lies behind both photographs only where
      // its rays meet there.
      const bool behind = mismatched && c.behind;
      EXPECT_EQ(InFront(ws->cameras[0], *ws, p), !behind) << p;
      EXPECT_EQ(InFront(b, *ws, p), !behind) << p;
    }
  }
}

TEST(PairConfirmation, TheRobustStartOfExactMarksIsTheTruth) {
  PlantOptions options;
  options.pixelNoise = 0.0;
  options.mismatch[0] = options.mismatch[1] = 0.0;
  const Scene scene = PlantPairScene(options);
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, true);
  ws->running = true;
  ASSERT_TRUE(RobustPairStart(*ws));
  EXPECT_LT(RotationAngle(ws->cameras[1], scene.camera(2)), 1e-6);
  EXPECT_LT(PointError(*ws, scene), 1e-6);
}

TEST(PairConfirmation, OnlyAPairHasARobustStart) {
  const Scene scene = MakeScene(SpreadScene(3, 40, 0.5));
  auto ws = RightModel(scene);
  ASSERT_TRUE(ws->IsOriented(3));
  EXPECT_FALSE(IsPairModel(*ws));
  // Saved before the refused call, to show below that a refusal leaves the workspace as it was.
  const CalcResults model = ws->SaveResults();
  // Running, so that the refusal is due to the third photograph and not to a stop.
  ws->running = true;
  EXPECT_FALSE(RobustPairStart(*ws));
  auto unchanged = std::make_unique<CalcWorkspace>();
  PutScene(scene, *unchanged, false);
  unchanged->RestoreResults(model);
  EXPECT_EQ(WorkspaceDifference(*ws, *unchanged), "");

  // Stopped before its first iteration.
  StereoOptions options;
  const Scene pair = StereoPairScene(options);
  auto stopped = RightModel(pair);
  // The pair itself qualifies, so the refusal below is due to the stop alone.
  ASSERT_TRUE(IsPairModel(*stopped));
  stopped->running = false;
  EXPECT_FALSE(RobustPairStart(*stopped));
}

}  // namespace
}  // namespace korvanel

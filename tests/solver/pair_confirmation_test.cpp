#include "solver/pair_confirmation.h"

#include <gtest/gtest.h>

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
    turned.cameras[1].Value(field) = kept + 2.0 * kAgreeingDegrees;
    EXPECT_FALSE(EssentialMatrixConfirms(turned));
    turned.cameras[1].Value(field) = kept;
  }
  const double y = ws->cameras[1].Y0;
  ws->cameras[1].Y0 = y + 0.03;  // 1.7 degrees off the baseline of one unit
  EXPECT_FALSE(EssentialMatrixConfirms(*ws));
  ws->cameras[1].Y0 = y;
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

}  // namespace
}  // namespace korvanel

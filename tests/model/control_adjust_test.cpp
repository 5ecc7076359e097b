// The adjustment of a model to its control points, judged against the truth of synthetic scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/control_points.h"
#include "solver/calculation_pass.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

constexpr double kUnitMm = 1000.0;  // one unit of the scene is a metre
constexpr int kControl = 8, kCheck = 4;

// Where the survey has scene point p: a metre a unit, turned and moved to a projected system.
Point3 Surveyed(const Point3& p) {
  const Rotation33 r = RotationValues(20.0, -35.0, 160.0);
  const double f[3] = {p.x, p.y, -p.z};
  double out[3] = {432100000.0, 5712300000.0, 250000.0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i] += kUnitMm * r.Get(i + 1, j + 1) * f[j];
  return {out[0], out[1], out[2]};
}

double Gaussian(test::SeededRandom& random) {
  const double u = 1.0 - random.Next(), v = random.Next();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

struct Calculated {
  std::unique_ptr<CalcWorkspace> ws;
  Scene scene;
  bool solved = false;
};

// Twenty photographs round a ball of 40 points, the marks with Gaussian noise of `pixels`.
Calculated CalculateScene(std::uint64_t seed, double pixels) {
  SceneOptions options;
  options.cameraCount = 20;
  options.pointCount = 40;
  options.stepDegrees = 18.0;
  options.seed = seed;
  Calculated out;
  out.scene = MakeScene(options);
  test::SeededRandom random(seed * 7 + 1);
  for (auto& row : out.scene.marks)
    for (PixelPosition& m : row) {
      m.x += pixels * Gaussian(random);
      m.y += pixels * Gaussian(random);
    }
  out.ws = MakeWorkspace(out.scene);
  out.solved = RunCalculation(*out.ws).Solved();
  return out;
}

ControlSet Survey(const Scene& scene, double sigma, test::SeededRandom& random) {
  ControlSet set;
  for (int p = 1; p <= kControl + kCheck; ++p) {
    const Point3 s = Surveyed(scene.point(p));
    const bool check = p > kControl;
    // Check points are compared with the truth below; their given coordinates are exact.
    const double e = check ? 0.0 : sigma;
    set.points.push_back({p, s.x + e * Gaussian(random), s.y + e * Gaussian(random),
                          s.z + e * Gaussian(random), sigma, sigma, check});
  }
  return set;
}

Point3 ModelMm(const CalcWorkspace& ws, const AdjustedFrame& frame, int p) {
  return {frame.scale * ws.worldX[p - 1] + frame.cx, frame.scale * ws.worldY[p - 1] + frame.cy,
          -frame.scale * ws.worldZ[p - 1] + frame.cz};
}

// The check points' errors are what the adjustment's precisions say they are: over many seeds
// the RMS of the errors lies within 1.5 times the RMS the precisions predict (and not far below).
TEST(ControlAdjustmentTest, CheckPointErrorsMatchThePredictedPrecision) {
  double errors = 0.0, predicted = 0.0;
  int samples = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Calculated c = CalculateScene(seed, 0.3);
    ASSERT_TRUE(c.solved) << seed;
    test::SeededRandom random(seed * 31);
    const ControlSet set = Survey(c.scene, 2.0, random);
    const std::optional<AdjustedFrame> frame = AdjustWorkspaceToControl(*c.ws, set);
    ASSERT_TRUE(frame.has_value()) << seed;
    EXPECT_EQ(frame->points, kControl);
    for (int p = kControl + 1; p <= kControl + kCheck; ++p) {
      const Point3 model = ModelMm(*c.ws, *frame, p);
      const Point3 truth = Surveyed(c.scene.point(p));
      const double dx = model.x - truth.x, dy = model.y - truth.y, dz = model.z - truth.z;
      errors += dx * dx + dy * dy + dz * dz;
      const double sx = c.ws->sigmaX[p - 1], sy = c.ws->sigmaY[p - 1], sz = c.ws->sigmaZ[p - 1];
      predicted += frame->scale * frame->scale * (sx * sx + sy * sy + sz * sz);
      ++samples;
    }
  }
  const double rms = std::sqrt(errors / samples), predictedRms = std::sqrt(predicted / samples);
  EXPECT_LT(rms, 1.5 * predictedRms) << rms << " mm against " << predictedRms << " mm";
  EXPECT_GT(rms, predictedRms / 1.5) << rms << " mm against " << predictedRms << " mm";
}

// Exact marks and exact control: the adjusted model is the truth, in the surveyor's millimetres,
// a height-only control point taking part too.
TEST(ControlAdjustmentTest, ExactControlGivesTheTruth) {
  Calculated c = CalculateScene(3, 0.0);
  ASSERT_TRUE(c.solved);
  test::SeededRandom random(1);
  ControlSet set = Survey(c.scene, 0.0, random);
  set.points[1].x = set.points[1].y = NOT_SET;
  const std::optional<AdjustedFrame> frame = AdjustWorkspaceToControl(*c.ws, set);
  ASSERT_TRUE(frame.has_value());
  for (int p = 1; p <= c.scene.pointCount(); ++p) {
    const Point3 model = ModelMm(*c.ws, *frame, p);
    const Point3 truth = Surveyed(c.scene.point(p));
    EXPECT_NEAR(model.x, truth.x, 1e-3) << p;
    EXPECT_NEAR(model.y, truth.y, 1e-3) << p;
    EXPECT_NEAR(model.z, truth.z, 1e-3) << p;
  }
}

// Without three full control points off one line the workspace is left exactly as it was.
TEST(ControlAdjustmentTest, TooFewControlPointsChangeNothing) {
  Calculated c = CalculateScene(4, 0.3);
  ASSERT_TRUE(c.solved);
  test::SeededRandom random(2);
  ControlSet set = Survey(c.scene, 2.0, random);
  for (std::size_t k = 2; k < set.points.size(); ++k) set.points[k].check = true;
  const std::vector<double> before = c.ws->worldX;
  const CameraRecord camera = c.ws->cameras[4];
  EXPECT_FALSE(AdjustWorkspaceToControl(*c.ws, set).has_value());
  EXPECT_EQ(c.ws->worldX, before);
  EXPECT_EQ(c.ws->cameras[4].alpha, camera.alpha);
}

}  // namespace
}  // namespace korvanel

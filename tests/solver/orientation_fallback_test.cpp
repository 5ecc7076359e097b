#include "solver/orientation_fallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/message_pump.h"
#include "solver/bundle_adjustment.h"
#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/orientation.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"

namespace korvanel {
namespace {

// ---------------------------------------------------------------------------------------------
// Scenes the random starts cannot solve, built here: the fixture's cameras all keep a small
// ball of points on their axes.

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr double kWideLens = 700.0;  // pixels: 97 degrees across the width

// A camera with its centre at `centre` (t = -R O).
CameraRecord Camera(double alpha, double beta, double gamma, const Point3& centre,
                    double c = kWideLens) {
  CameraRecord camera;
  camera.alpha = alpha;
  camera.beta = beta;
  camera.gamma = gamma;
  const Rotation33 r = RotationValues(alpha, beta, gamma);
  camera.X0 = -(r.m[0] * centre.x + r.m[1] * centre.y + r.m[2] * centre.z);
  camera.Y0 = -(r.m[3] * centre.x + r.m[4] * centre.y + r.m[5] * centre.z);
  camera.Z0 = -(r.m[6] * centre.x + r.m[7] * centre.y + r.m[8] * centre.z);
  camera.c = c;
  camera.k1 = camera.k2 = 0.0;
  camera.imageWidth = kWidth;
  camera.imageHeight = kHeight;
  return camera;
}

bool SeenByAll(const std::vector<CameraRecord>& cameras, const Point3& X) {
  for (const CameraRecord& camera : cameras) {
    const ProjectedPosition m = ProjectPointWithDepth(PrepareProjection(camera), X);
    if (!(m.w > 0.0) || m.x < 0.0 || m.x > kWidth || m.y < 0.0 || m.y > kHeight) return false;
  }
  return true;
}

// The scene of `count` points drawn by `draw` that every camera sees, with marks moved by up to
// `noise` pixels.
Scene Observe(std::vector<CameraRecord> cameras, int count, double noise,
              test::SeededRandom& random, const std::function<Point3()>& draw) {
  Scene scene;
  scene.cameras = std::move(cameras);
  while (scene.pointCount() < count) {
    const Point3 X = draw();
    if (SeenByAll(scene.cameras, X)) scene.points.push_back(X);
  }
  ObserveWithNoise(scene, noise, random);
  return scene;
}

// Walking forward down a street with a wide lens: photograph k is k - 1 units along the viewing
// axis (drifting a little sideways and down), slightly turned; the points lie 6 to 30 units
// ahead, so that the baseline is about 7 % of the depth.
Scene ForwardWalk(int photographs, int points, double noise = 0.5) {
  std::vector<CameraRecord> cameras;
  const double drift = 1.0 / std::sqrt(1.0 + 0.06 * 0.06 + 0.03 * 0.03);
  for (int k = 0; k < photographs; ++k) {
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    const Point3 centre{0.06 * drift * k, -0.03 * drift * k, drift * k};
    cameras.push_back(k == 0 ? Camera(0, 0, 0, {0, 0, 0})
                             : Camera(1.5 * sign, -2.5 * k, 0.8 * sign, centre));
  }
  test::SeededRandom random(77);
  const Point3 last = {0.06 * drift * (photographs - 1), -0.03 * drift * (photographs - 1),
                       drift * (photographs - 1)};
  return Observe(cameras, points, noise, random, [&] {
    const double depth = 6.0 + 24.0 * random.Next();
    return Point3{last.x + depth * random.Symmetric(1.1), last.y + depth * random.Symmetric(0.8),
                  last.z + depth};
  });
}

// Walking round a building: photograph 2 turned 120 degrees about the vertical from photograph
// 1, both 4 units from the centre of a ball of points of radius 3.
Scene TurnedRound(int points, double noise = 0.5) {
  const Point3 centre{0, 0, 4};
  const Rotation33 r = RotationValues(6, 120, -4);
  const Point3 o{centre.x - 4 * r.m[6], centre.y - 4 * r.m[7], centre.z - 4 * r.m[8]};
  test::SeededRandom random(91);
  return Observe({Camera(0, 0, 0, {0, 0, 0}), Camera(6, 120, -4, o)}, points, noise, random, [&] {
    for (;;) {
      const Point3 d{random.Symmetric(3), random.Symmetric(3), random.Symmetric(3)};
      if (d.x * d.x + d.y * d.y + d.z * d.z <= 9)
        return Point3{centre.x + d.x, centre.y + d.y, centre.z + d.z};
    }
  });
}

// ---------------------------------------------------------------------------------------------

double RotationError(const Pose& got, const CameraRecord& want) {
  const Rotation33 a = RotationValues(got[0], got[1], got[2]);
  const Rotation33 b = RotationValues(want.alpha, want.beta, want.gamma);
  double largest = 0.0;
  for (int k = 0; k < 9; ++k) largest = std::max(largest, std::fabs(a.m[k] - b.m[k]));
  return largest;
}

// Largest difference of the unit translations.
double DirectionError(const Pose& got, const CameraRecord& want) {
  const double a = std::hypot(got[3], got[4], got[5]);
  const double b = std::hypot(want.X0, want.Y0, want.Z0);
  return std::max({std::fabs(got[3] / a - want.X0 / b), std::fabs(got[4] / a - want.Y0 / b),
                   std::fabs(got[5] / a - want.Z0 / b)});
}

PassSummary RunPass(CalcWorkspace& ws, int seed, OrientationFallback fallback,
                    int* draws = nullptr) {
  SubtractiveRandom random(seed);
  return RunCalculationPass(ws, [&](CalcWorkspace& w) {
    OrientPhotographsWith(
        w,
        [&] {
          if (draws != nullptr) ++*draws;
          return random.Next();
        },
        fallback);
  });
}

// ---------------------------------------------------------------------------------------------
// What the fallback is for.

// The two photographs with marks moved by up to `noise` pixels.
struct HardCase {
  const char* name;
  std::function<Scene(double noise)> make;
};

std::vector<HardCase> HardCases() {
  return {{"forward walk, 400 points", [](double noise) { return ForwardWalk(2, 400, noise); }},
          {"turned 120 degrees, 200 points", [](double noise) { return TurnedRound(200, noise); }}};
}

TEST(OrientationFallbackTest, PairsTheRandomStartsMissAreOrientedAndCalculated) {
  for (const HardCase& hard : HardCases()) {
    SCOPED_TRACE(hard.name);
    const Scene scene = hard.make(0.5);
    const CameraRecord& truth = scene.camera(2);

    // The random starts alone end far off, and draw exactly what they draw with the fallback.
    int drawsOff = 0;
    int drawsOn = 0;
    auto off = MakeWorkspace(scene);
    auto on = MakeWorkspace(scene);
    SubtractiveRandom a(-1);
    SubtractiveRandom b(-1);
    OrientPhotographsWith(
        *off,
        [&] {
          ++drawsOff;
          return a.Next();
        },
        OrientationFallback::kOff);
    OrientPhotographsWith(
        *on,
        [&] {
          ++drawsOn;
          return b.Next();
        },
        OrientationFallback::kOn);
    EXPECT_EQ(drawsOn, drawsOff);
    EXPECT_GE(MaxPairResidual(*off, 1, 2), 10.0);
    EXPECT_GT(RotationError(PoseOf(off->cameras[1]), truth), 0.05);
    // With it, the orientation starts the adjustment close to the truth (0.5 pixel noise).
    EXPECT_LT(MaxPairResidual(*on, 1, 2), 10.0);
    EXPECT_LT(RotationError(PoseOf(on->cameras[1]), truth), 1e-3);
    EXPECT_LT(DirectionError(PoseOf(on->cameras[1]), truth), 1e-2);

    // The whole calculation: all ten attempts fail without, it succeeds with.
    auto failed = MakeWorkspace(scene);
    const PassSummary failedPass = RunPass(*failed, -1, OrientationFallback::kOff);
    // Every Gauss-Newton attempt fails without it. The damped adjustment from those starts and
    // from the incremental orientation then finds a model, right or wrong, that is never a plain
    // success unless two ways agree on it.
    ASSERT_TRUE(failed->IsOriented(2));
    EXPECT_TRUE(failedPass.Damped());
    if (!failedPass.unconfirmed) {
      EXPECT_LT(RotationError(PoseOf(failed->cameras[1]), truth), 5e-4);
    }
    auto solved = MakeWorkspace(scene);
    RunPass(*solved, -1, OrientationFallback::kOn);
    ASSERT_TRUE(solved->IsOriented(1));
    ASSERT_TRUE(solved->IsOriented(2));
    for (double v : PoseOf(solved->cameras[0])) EXPECT_NEAR(v, 0.0, 1e-12);
    const Pose got = PoseOf(solved->cameras[1]);
    EXPECT_NEAR(std::hypot(got[3], got[4], got[5]), 1.0, 1e-6);
    EXPECT_LT(RotationError(got, truth), 5e-4);
    EXPECT_LT(DirectionError(got, truth), 5e-3);
    // The world points in the scene's frame scaled to the unit baseline, as well as the noise
    // allows: points seen near the epipole have hardly any parallax, so the median is judged.
    const double baseline = std::hypot(truth.X0, truth.Y0, truth.Z0);
    std::vector<double> errors;
    for (int p = 1; p <= scene.pointCount(); ++p) {
      const Point3& X = scene.point(p);
      const double d =
          std::hypot(solved->worldX[p - 1] * baseline - X.x, solved->worldY[p - 1] * baseline - X.y,
                     solved->worldZ[p - 1] * baseline - X.z);
      errors.push_back(d / std::hypot(X.x, X.y, X.z));
    }
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.01);
  }
}

TEST(OrientationFallbackTest, AWalkOfThreeOrientsTheThirdFromItsKnownPoints) {
  // Photograph 3 is oriented against 2, whose points 1 and 2 have triangulated: both extra
  // starts exist, the essential matrix scaled by the known points.
  const Scene scene = ForwardWalk(3, 300);
  auto ws = MakeWorkspace(scene);
  CameraRecord first = scene.camera(1);
  ws->PutCamera(1, first);
  ws->PutCamera(2, scene.camera(2));
  TriangulatePair(*ws, 1, 2);
  const std::vector<FallbackStart> starts = FallbackStarts(*ws, 2, 3);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].source, FallbackSource::kEssentialMatrix);
  EXPECT_EQ(starts[1].source, FallbackSource::kResection);
  const CameraRecord& truth = scene.camera(3);
  for (const FallbackStart& start : starts) {
    // A start from a minimal sample of noisy marks: close, not refined.
    EXPECT_LT(RotationError(start.x, truth), 1e-2);
    // The scale follows the world points: t of photograph 3 is about 2 units long.
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(start.x[k], PoseOf(truth)[k], 0.1) << k;
  }

  auto solved = MakeWorkspace(scene);
  RunPass(*solved, -1, OrientationFallback::kOn);
  ASSERT_TRUE(solved->IsOriented(3));
  for (int i = 2; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(RotationError(PoseOf(solved->cameras[i - 1]), scene.camera(i)), 5e-4);
    EXPECT_LT(DirectionError(PoseOf(solved->cameras[i - 1]), scene.camera(i)), 5e-3);
  }
}

TEST(OrientationFallbackTest, OrdinaryCalculationsGiveTheSameBitsWithAndWithout) {
  auto wide = [](int cameras, int points, double step) {
    SceneOptions o;
    o.cameraCount = cameras;
    o.pointCount = points;
    o.ballRadius = 4.0;
    o.stepDegrees = step;
    o.imageWidth = kWidth;
    o.imageHeight = kHeight;
    o.pixelNoise = 0.3;
    return MakeScene(o);
  };
  struct Case {
    const char* name;
    Scene scene;
    std::function<bool(int, int)> marked;
  };
  const std::vector<Case> cases = {
      {"fixture, 3 photographs", MakeScene(), {}},
      {"2 photographs, 8 points", MakeScene({.cameraCount = 2, .pointCount = 8}), {}},
      {"6 photographs round 75 degrees", wide(6, 60, 15), {}},
      {"4 photographs, partly shared marks", wide(4, 40, 20),
       [](int image, int p) { return image == 1 ? p <= 30 : image != 4 || p > 10; }},
  };
  for (const Case& c : cases) {
    for (int seed : {-1, -4}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      auto on = MakeWorkspace(c.scene, c.marked);
      auto off = MakeWorkspace(c.scene, c.marked);
      int drawsOn = 0;
      int drawsOff = 0;
      RunPass(*on, seed, OrientationFallback::kOn, &drawsOn);
      RunPass(*off, seed, OrientationFallback::kOff, &drawsOff);
      EXPECT_TRUE(off->IsOriented(1)) << "the random starts solve it";
      EXPECT_EQ(drawsOn, drawsOff);
      EXPECT_EQ(WorkspaceDifference(*on, *off), "");
    }
  }
}

// A mark `pixels` off in photograph 2, moved at right angles to the line from the image centre,
// which is about where every epipolar line of a walk forward passes.
void MoveMarkAcross(CalcWorkspace& ws, const Scene& scene, int point, double pixels) {
  const PixelPosition& m = scene.mark(2, point);
  const double dx = m.x - kWidth / 2.0;
  const double dy = m.y - kHeight / 2.0;
  const double length = std::hypot(dx, dy);
  ws.PutImagePoint(2, point, m.x - pixels * dy / length, m.y + pixels * dx / length);
}

TEST(OrientationFallbackTest, AStartInTheBestsOwnValleyLeavesItBitForBit) {
  // One mark 60 pixels off: no pose brings the pair residual below 10 pixels, so the fallback
  // runs; its starts end where the random starts' best is and must leave it as it was.
  const Scene scene = MakeScene({.cameraCount = 2, .pointCount = 20});
  for (int seed = -1; seed >= -8; --seed) {
    SCOPED_TRACE(seed);
    std::array<Pose, 2> poses;
    std::array<int, 2> evaluations;
    for (int k = 0; k < 2; ++k) {
      auto ws = MakeWorkspace(scene);
      ws->PutImagePoint(2, 5, scene.mark(2, 5).x, scene.mark(2, 5).y + 60);
      ws->cameras[0] = scene.camera(1);
      CallbackMessagePump pump;
      ws->SetMessagePump(&pump);
      SubtractiveRandom random(seed);
      RelativeOrientationWith(
          *ws, 1, 2, [&] { return random.Next(); },
          k == 0 ? OrientationFallback::kOff : OrientationFallback::kOn);
      EXPECT_GE(MaxPairResidual(*ws, 1, 2), 10.0);
      poses[k] = PoseOf(ws->cameras[1]);
      evaluations[k] = pump.count();
    }
    EXPECT_GT(evaluations[1], evaluations[0]) << "the fallback ran";
    EXPECT_EQ(poses[1], poses[0]);
  }
}

TEST(OrientationFallbackTest, ABadMarkDoesNotKeepTheRandomStartsInAWrongValley) {
  // The walk forward with one mark 40 pixels off: the pose nearest the truth is not good
  // either, but it fits the marks far better than where the random starts end.
  const Scene scene = ForwardWalk(2, 400);
  std::array<std::unique_ptr<CalcWorkspace>, 2> ws;
  for (int k = 0; k < 2; ++k) {
    ws[k] = MakeWorkspace(scene);
    MoveMarkAcross(*ws[k], scene, 17, 40);
    SubtractiveRandom random(-1);
    OrientPhotographsWith(
        *ws[k], [&] { return random.Next(); },
        k == 0 ? OrientationFallback::kOff : OrientationFallback::kOn);
  }
  const double off = MaxPairResidual(*ws[0], 1, 2);
  const double on = MaxPairResidual(*ws[1], 1, 2);
  EXPECT_GE(on, 10.0);
  EXPECT_LT(on, 0.5 * off);
  EXPECT_GT(RotationError(PoseOf(ws[0]->cameras[1]), scene.camera(2)), 0.05);
  EXPECT_LT(RotationError(PoseOf(ws[1]->cameras[1]), scene.camera(2)), 5e-3);

  // And the adjustment absorbs the bad mark.
  auto solved = MakeWorkspace(scene);
  MoveMarkAcross(*solved, scene, 17, 40);
  RunPass(*solved, -1, OrientationFallback::kOn);
  ASSERT_TRUE(solved->IsOriented(2));
  EXPECT_LT(RotationError(PoseOf(solved->cameras[1]), scene.camera(2)), 5e-3);
}

TEST(OrientationFallbackTest, StopDuringTheExtraStartsReturnsAtOnce) {
  const Scene scene = ForwardWalk(2, 100);
  // The evaluations of the random starts alone.
  int randomEvaluations = 0;
  {
    auto ws = MakeWorkspace(scene);
    CallbackMessagePump pump;
    ws->SetMessagePump(&pump);
    SubtractiveRandom random(-1);
    ws->cameras[0] = Camera(0, 0, 0, {0, 0, 0});
    RelativeOrientationWith(
        *ws, 1, 2, [&] { return random.Next(); }, OrientationFallback::kOff);
    randomEvaluations = pump.count();
  }
  for (int extra : {1, 2, 9}) {
    SCOPED_TRACE(extra);
    auto ws = MakeWorkspace(scene);
    ws->cameras[0] = Camera(0, 0, 0, {0, 0, 0});
    CameraRecord atStop;
    CallbackMessagePump pump;
    pump.SetCallback([&] {
      if (pump.count() != randomEvaluations + extra) return;
      ws->running = false;
      atStop = ws->cameras[1];
    });
    ws->SetMessagePump(&pump);
    SubtractiveRandom random(-1);
    RelativeOrientationWith(*ws, 1, 2, [&] { return random.Next(); });
    EXPECT_EQ(pump.count(), randomEvaluations + extra);
    // Camera 2 as the evaluation before the stop left it: nothing written after.
    EXPECT_EQ(PoseOf(ws->cameras[1]), PoseOf(atStop));
  }
}

// ---------------------------------------------------------------------------------------------
// The starts themselves.

// Two photographs of a scene put into a workspace with photograph 1's true camera.
std::unique_ptr<CalcWorkspace> PairWorkspace(const Scene& scene) {
  auto ws = MakeWorkspace(scene);
  ws->PutCamera(1, scene.camera(1));
  return ws;
}

TEST(FallbackStartsTest, ExactMarksGiveTheTruePoseAtUnitLength) {
  for (const HardCase& c : HardCases()) {
    SCOPED_TRACE(c.name);
    const Scene exact = c.make(0.0);
    auto ws = PairWorkspace(exact);
    const std::vector<FallbackStart> starts = FallbackStarts(*ws, 1, 2);
    ASSERT_EQ(starts.size(), 1u) << "no known points, no resection";
    EXPECT_EQ(starts[0].source, FallbackSource::kEssentialMatrix);
    const Pose& x = starts[0].x;
    EXPECT_LT(RotationError(x, exact.camera(2)), 1e-6);
    EXPECT_NEAR(std::hypot(x[3], x[4], x[5]), 1.0, 1e-6);
    EXPECT_LT(DirectionError(x, exact.camera(2)), 1e-6);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(x[k], -180.0);
      EXPECT_LE(x[k], 180.0);
    }
    // On the grid, and the same bits when asked again.
    for (int k = 0; k < 6; ++k) {
      const double scaled = std::ldexp(x[k], k < 3 ? 20 : 30);
      EXPECT_EQ(scaled, std::round(scaled)) << k;
    }
    const std::vector<FallbackStart> again = FallbackStarts(*ws, 1, 2);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].x, x);
  }
}

TEST(FallbackStartsTest, ResectionOfKnownPointsAgainstAMovedReference) {
  // Photograph 3 against 2 (turned and moved) with exact known points: both starts are the
  // true pose, the essential matrix's with the known points' scale.
  const Scene scene = ForwardWalk(3, 200, 0.0);
  auto ws = MakeWorkspace(scene);
  for (int i = 1; i <= 2; ++i) ws->PutCamera(i, scene.camera(i));
  for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(*ws, p, scene.point(p));
  const std::vector<FallbackStart> starts = FallbackStarts(*ws, 2, 3);
  ASSERT_EQ(starts.size(), 2u);
  for (const FallbackStart& start : starts) {
    EXPECT_LT(RotationError(start.x, scene.camera(3)), 1e-6);
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(start.x[k], PoseOf(scene.camera(3))[k], 1e-6);
  }
}

TEST(FallbackStartsTest, NoStartWhereTheMarksFixNoPose) {
  // Exact marks unless a case says otherwise; photograph 1 has its camera.
  const Scene walk = ForwardWalk(2, 60, 0.0);

  // A wall: every point in one plane, seen from two positions 15 degrees apart.
  test::SeededRandom random(5);
  const Point3 o2{-2.6, 0.2, 0.3};
  const Scene wall =
      Observe({Camera(0, 0, 0, {0, 0, 0}), Camera(2, -15, 1, o2)}, 80, 0.0, random, [&] {
        const double x = random.Symmetric(4);
        const double y = random.Symmetric(3);
        return Point3{x, y, 10 + 0.3 * x - 0.2 * y};
      });

  struct Case {
    const char* name;
    const Scene* scene;
    std::function<bool(int, int)> marked;
    std::function<void(CalcWorkspace&)> change;
  };
  const std::vector<Case> cases = {
      {"four common points", &walk, [](int image, int p) { return image == 1 || p <= 4; }, {}},
      {"one common point", &walk, [](int image, int p) { return image == 1 || p == 9; }, {}},
      {"no common point",
       &walk,
       [](int image, int p) { return image == 1 ? p <= 30 : p > 30; },
       {}},
      {"all points in one plane", &wall, {}, {}},
      {"marks in photograph 2 at random: no consensus",
       &walk,
       {},
       [](CalcWorkspace& ws) {
         test::SeededRandom noise(3);
         for (int p = 1; p <= 60; ++p)
           ws.PutImagePoint(2, p, kWidth * noise.Next(), kHeight * noise.Next());
       }},
      {"photograph 2 without a focal length",
       &walk,
       {},
       [](CalcWorkspace& ws) { ws.cameras[1].c = NOT_SET; }},
      {"photograph 1 not oriented", &walk, {}, [](CalcWorkspace& ws) { ws.cameras[0].Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ws = MakeWorkspace(*c.scene, c.marked);
    ws->PutCamera(1, c.scene->camera(1));
    if (c.change) c.change(*ws);
    EXPECT_TRUE(FallbackStarts(*ws, 1, 2).empty());
  }

  auto ws = PairWorkspace(walk);
  for (auto [ref, newImage] : {std::array{0, 2}, {1, 41}, {1, 1}, {41, 2}})
    EXPECT_TRUE(FallbackStarts(*ws, ref, newImage).empty()) << ref << " " << newImage;

  // The plane does not trouble the resection: with its points known, that start is the truth.
  auto known = MakeWorkspace(wall);
  known->PutCamera(1, wall.camera(1));
  for (int p = 1; p <= wall.pointCount(); ++p) SetWorldPoint(*known, p, wall.point(p));
  const std::vector<FallbackStart> starts = FallbackStarts(*known, 1, 2);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].source, FallbackSource::kResection);
  EXPECT_LT(RotationError(starts[0].x, wall.camera(2)), 1e-6);
}

TEST(FallbackStartsTest, FewOrWildMarksNeverCrash) {
  // Exactly five or six common points (the five-point solver's several solutions), and marks
  // far outside the photograph: any start that comes back is finite.
  const Scene walk = ForwardWalk(2, 40, 0.0);
  for (int shared : {5, 6, 7}) {
    SCOPED_TRACE(shared);
    auto ws = MakeWorkspace(walk, [shared](int image, int p) { return image == 1 || p <= shared; });
    ws->PutCamera(1, walk.camera(1));
    bool truePose = false;
    for (const FallbackStart& start : FallbackStarts(*ws, 1, 2)) {
      for (double v : start.x) EXPECT_TRUE(std::isfinite(v));
      truePose = truePose || RotationError(start.x, walk.camera(2)) < 1e-6;
    }
    // Exact marks: from six points on, what comes back is the pose they were made with (five
    // allow several poses that fit them all exactly).
    if (shared >= 6) {
      EXPECT_TRUE(truePose);
    }
  }
  auto ws = PairWorkspace(walk);
  ws->PutImagePoint(2, 3, 1e300, 5);
  ws->PutImagePoint(2, 4, -1e12, 1e12);
  const std::vector<FallbackStart> starts = FallbackStarts(*ws, 1, 2);
  ASSERT_EQ(starts.size(), 1u) << "the wild marks are left out";
  EXPECT_LT(RotationError(starts[0].x, walk.camera(2)), 1e-6);
}

TEST(AnglesOfRotationTest, GivesAnglesOfTheSameRotation) {
  const double cases[][3] = {{0, 0, 0},     {10, 20, 30},   {-170, 60, 175}, {6, 120, -4},
                             {179, -89, 1}, {45, 90, 30},   {-30, -90, 60},  {0, 90, 0},
                             {180, 0, 180}, {-95, 10, -100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
    const std::array<double, 3> angles = AnglesOfRotation(RotationValues(c[0], c[1], c[2]));
    EXPECT_GE(angles[1], -90.0);
    EXPECT_LE(angles[1], 90.0);
    for (double a : angles) {
      EXPECT_GE(a, -180.0);
      EXPECT_LE(a, 180.0);
    }
    const Rotation33 want = RotationValues(c[0], c[1], c[2]);
    const Rotation33 got = RotationValues(angles[0], angles[1], angles[2]);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(got.m[k], want.m[k], 1e-12) << k;
  }
}

}  // namespace
}  // namespace korvanel

// Scene families the usual calculation meets in real work, from marks alone: what the calculation
// makes of each must be the right model (the minimum the adjustment reaches from the truth) or an
// honest doubt, never a wrong model passed off as a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "framework/message_pump.h"
#include "solver/bundle_scenes.h"
#include "solver/calculation_pass.h"
#include "solver/depth_reversal.h"
#include "solver/fit_summary.h"
#include "solver/incremental_orientation.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"
#include "solver/worker_pool.h"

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
  // Numbers the process drew before the calculation, as earlier calculations in it do.
  int drawnBefore = 0;
  // Points behind a photograph in the right model: mismatches whose rays meet there.
  int behind = 0;
};

Scene Forward(std::uint64_t seed) {
  ForwardOptions options;
  options.seed = seed;
  return ForwardMotionScene(options);
}

Scene StreetPair(std::uint64_t seed) {
  ForwardOptions options;
  options.cameraCount = 2;
  options.seed = seed;
  return ForwardMotionScene(options);
}

Scene Stereo(std::uint64_t seed) {
  StereoOptions options;
  options.seed = seed;
  return StereoPairScene(options);
}

Scene Plant(std::uint64_t seed, double mismatch) {
  PlantOptions options;
  options.seed = seed;
  options.mismatch[0] = mismatch;
  options.mismatch[1] = 0.7 * mismatch;
  return PlantPairScene(options);
}

Scene ForwardWithFarPoints(std::uint64_t seed) {
  return ForwardMotionScene(FarPointsOptions(seed));
}

Scene Vehicle(int cameras, int points, std::uint64_t seed) {
  VehicleOptions options;
  options.cameraCount = cameras;
  options.pointCount = points;
  options.backgroundPoints = 5;
  options.seed = seed;
  return VehicleScene(options);
}

// Forward motion over ten photographs, 1.5 px: every usual attempt fails and the chains find the
// model.
Scene ForwardTen(int points = 800, std::uint64_t seed = 1) {
  ForwardOptions options;
  options.cameraCount = 10;
  options.pointCount = points;
  options.pixelNoise = 1.5;
  options.seed = seed;
  return ForwardMotionScene(options);
}

TEST(HardScenes, EachFamilyGetsTheRightModelOnItsWay) {
  const HardCase cases[] = {
      // First, so that no other case has drawn before it. After the draws of ten larger scenes
      // and two of its kind, the usual calculation ended at an RMS of 2.3 pixels (right: 1.25)
      // with nothing doubting it; run first in the process, it was right.
      {"2.5 px noise, seed 3, after other calculations",
       [] {
         SceneOptions options = SpreadScene(8, 136, 2.5);
         options.seed = 3;
         return MakeScene(options);
       },
       Path::kUsual, 0, 89214},
      // Before the depth reversal was tried, the usual calculation ended in the reversed model
      // of this one, at an RMS only 13 % above the right one and nothing doubting it.
      {"narrow view", [] { return MakeScene(NarrowViewOptions(8, 136, 0.4, 1)); }, Path::kDamped},
      {"2.5 px noise", [] { return MakeScene(SpreadScene(8, 136, 2.5)); }, Path::kUsual},
      {"40 photographs, every point on each", [] { return MakeScene(SpreadScene(40, 300, 0.5)); },
       Path::kUsual},
      // The usual attempts all fail on a camera moving forward.
      {"forward motion, seed 1", [] { return Forward(1); }, Path::kIncremental},
      {"forward motion, seed 3", [] { return Forward(3); }, Path::kIncremental},
      // A street pair: the one chain of two photographs was its only way, and left it
      // unconfirmed until the essential matrix counted as the second.
      {"street pair, seed 1", [] { return StreetPair(1); }, Path::kIncremental},
      {"street pair, seed 2", [] { return StreetPair(2); }, Path::kIncremental},
      // Two mismatches on a stereo pair: no mark of a point seen twice could be named, so their
      // residuals doubted the right model.
      {"stereo pair with two mismatches, seed 1", [] { return Stereo(1); }, Path::kUsual},
      {"stereo pair with two mismatches, seed 4", [] { return Stereo(4); }, Path::kUsual},
      // Two mismatches on a plant pair whose rays meet behind the photographs: the adjustment
      // from the essential matrix's start held their points in front and turned the pose 3 to 9
      // degrees into a wrong minimum (RMS 2.7 to 5.8 pixels, right: 0.15 to 0.5), unconfirmed.
      {"plant pair with mismatches beyond infinity, seed 1", [] { return Plant(1, 250.0); },
       Path::kIncremental, 0, 0, 2},
      {"plant pair with mismatches beyond infinity, seed 2", [] { return Plant(2, 250.0); },
       Path::kIncremental, 0, 0, 2},
      {"plant pair with mismatches of 350 pixels beyond infinity", [] { return Plant(1, 350.0); },
       Path::kIncremental, 0, 0, 2},
      // From the first starts of a process the usual calculation ended with all 196 points
      // behind photograph 7, at an RMS 1.8 times the right model's, nothing doubting it.
      {"every point behind one photograph", [] { return WideShuffledScene(124); }, Path::kUsual},
      // A few points far ahead, seen by two photographs each: the adjustment drove them out
      // until the system was singular at the right minimum, the incremental way kept no model,
      // and what was left was a wrong one from the usual starts (RMS 8 pixels, right: 1.07).
      {"forward motion, far points seen twice, seed 1", [] { return ForwardWithFarPoints(1); },
       Path::kIncremental, FarPointsOptions(1).farPoints},
      {"forward motion, far points seen twice, seed 2", [] { return ForwardWithFarPoints(2); },
       Path::kIncremental, FarPointsOptions(1).farPoints},
      // Round a car, each face seen only by the photographs facing it: every usual orientation
      // goes wrong and is given up (each ran to its end before, 2 to 3 times as long in all).
      {"round a car, 16 x 1200", [] { return Vehicle(16, 1200, 1); }, Path::kIncremental},
  };
  for (const HardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene = c.make();
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false, InsidePicture(scene)); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    ASSERT_GT(truth.observations, 0);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    for (int k = 0; k < c.drawnBefore; ++k) UniformRandom();
    const PassSummary pass = RunCalculation(*ws);
    ASSERT_TRUE(ws->IsOriented(1));
    EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    EXPECT_FALSE(ws->pointsBehind);
    const DepthSummary depths = SummariseDepths(*ws);
    EXPECT_EQ(depths.image == 0, c.behind == 0);
    EXPECT_LE(depths.behind, c.behind);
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

TEST(HardScenes, TheMismatchesOfAStereoPairAreNamed) {
  for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    const Scene scene = Stereo(seed);
    auto ws = std::make_unique<CalcWorkspace>();
    PutScene(scene, *ws, false);
    RunCalculation(*ws);
    ASSERT_TRUE(ws->IsOriented(1));
    // Named first, whichever of their two marks carries more of the error, and nothing else.
    ASSERT_EQ(ws->suspectMarks.size(), 2u);
    std::set<int> named;
    for (const SuspectMark& mark : ws->suspectMarks) named.insert(mark.point);
    EXPECT_EQ(named, std::set<int>(std::begin(kStereoMismatches), std::end(kStereoMismatches)));
    EXPECT_FALSE(ws->fitDoubtful);
  }
}

TEST(HardScenes, AStereoPairWithMismatchesIsConfirmedByItsEssentialMatrix) {
  // Every usual attempt fails (photograph 2 starts turned round), so the one chain of the pair
  // finds the model. The two mismatches pull its pose 0.5 to 1.1 degrees off the essential
  // matrix's; without them it agrees.
  for (std::uint64_t seed : {5, 6, 7, 8}) {
    SCOPED_TRACE(seed);
    StereoOptions options;
    options.pixelNoise = 0.5;
    options.seed = seed;
    const Scene scene = StereoPairScene(options);
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    TruthOrientation turned;
    turned.scene = &scene;
    turned.images = FirstImages(2);
    turned.then = [](CalcWorkspace& ws) {
      ws.cameras[1].alpha += 100.0;
      ws.cameras[1].beta += 150.0;
    };
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculationPass(*ws, turned);
    ASSERT_TRUE(ws->IsOriented(1));
    EXPECT_EQ(PathOf(pass), Path::kIncremental);
    EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    EXPECT_FALSE(pass.unconfirmed);
    EXPECT_EQ(ws->suspectMarks.size(), 2u);
  }
}

// The rotation between the second photographs of two models of a pair, degrees.
double PoseAngle(const CalcWorkspace& a, const CalcWorkspace& b) {
  const Rotation33 ra = RotationValues(a.cameras[1].alpha, a.cameras[1].beta, a.cameras[1].gamma);
  const Rotation33 rb = RotationValues(b.cameras[1].alpha, b.cameras[1].beta, b.cameras[1].gamma);
  double trace = 0.0;
  for (int k = 0; k < 9; ++k) trace += ra.m[k] * rb.m[k];
  return std::acos(std::clamp(0.5 * (trace - 1.0), -1.0, 1.0)) * 180.0 / M_PI;
}

TEST(HardScenes, TheMismatchesOfAPlantPairAreNamedAndLeaveItsPose) {
  // Against the model adjusted from the truth without the two mismatches. Each of the cases
  // ended unconfirmed 1.5 to 9 degrees from it; the usual calculation gives the last a right model.
  struct Case {
    std::uint64_t seed;
    double mismatch;
  };
  const std::set<int> mismatches(std::begin(kPlantMismatches), std::end(kPlantMismatches));
  for (const Case& c : {Case{1, 250.0}, Case{2, 250.0}, Case{8, 250.0}, Case{4, 150.0},
                        Case{3, 350.0}, Case{1, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.mismatch << " px");
    const Scene scene = Plant(c.seed, c.mismatch);
    auto clean = std::make_unique<CalcWorkspace>();
    PutScene(scene, *clean, false, [&](int, int p) { return mismatches.count(p) == 0; });
    TruthOrientation truth;
    truth.scene = &scene;
    truth.images = FirstImages(2);
    truth.angleNoise = truth.shiftNoise = 0.0;
    RunCalculationPass(*clean, truth);
    ASSERT_TRUE(clean->IsOriented(2));

    auto ws = std::make_unique<CalcWorkspace>();
    PutScene(scene, *ws, false);
    const PassSummary pass = RunCalculation(*ws);
    ASSERT_TRUE(ws->IsOriented(2));
    EXPECT_FALSE(pass.unconfirmed);
    EXPECT_FALSE(ws->fitDoubtful);
    EXPECT_LT(PoseAngle(*ws, *clean), 0.15);
    std::set<int> named;
    for (const SuspectMark& mark : ws->suspectMarks) named.insert(mark.point);
    EXPECT_EQ(named, c.mismatch > 0.0 ? mismatches : std::set<int>{});
    // The other marks fit almost as well as without the mismatches, whose points behind the
    // photographs still pull a little (in the wrong minimum their RMS was 20 to 40 times higher).
    double others = 0.0;
    const std::vector<double> errors = ReprojectionErrors(*ws);
    int k = 0;
    for (int i = 1; i <= 2; ++i)
      for (int p = 1; p <= scene.pointCount(); ++p) {
        if (!ws->IsWorldPointSet(p)) continue;
        const double e = errors[static_cast<std::size_t>(k++)];
        if (mismatches.count(p) == 0) others += e * e;
      }
    EXPECT_LT(std::sqrt(others / clean->sumOfSquares), 1.5) << clean->sumOfSquares;
  }
}

TEST(HardScenes, AStreetPairEndsRightOrUnconfirmed) {
  // A street pair whose usual attempts end in a wrong minimum (17 100 against 92 from the truth),
  // turned 8 degrees from what the essential matrix says. With its far points held it now ends at
  // the minimum from the truth on the same marks; a wrong model must at least stay unconfirmed.
  const Scene scene = StreetPair(3);
  const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false, InsidePicture(scene)); };
  const TruthMinimum truth = MinimumFromTruth(scene, put);
  auto ws = std::make_unique<CalcWorkspace>();
  put(*ws);
  const PassSummary pass = RunCalculation(*ws);
  ASSERT_TRUE(ws->IsOriented(1));
  // A model that holds points (their rays almost parallel) is judged against the minimum from the
  // truth on the same marks.
  const std::vector<int> held = ws->heldPoints;
  const auto inside = InsidePicture(scene);
  const TruthMinimum same = MinimumFromTruth(scene, [&](CalcWorkspace& w) {
    PutScene(scene, w, false, [&](int i, int p) {
      return inside(i, p) && std::find(held.begin(), held.end(), p) == held.end();
    });
  });
  EXPECT_TRUE(truth.HeldBy(*ws) || same.HeldBy(*ws) || pass.unconfirmed)
      << ws->sumOfSquares << " against " << truth.sumOfSquares << " (" << same.sumOfSquares
      << " without the " << held.size() << " points held)";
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
    const Scene scene = ForwardTen(400, seed);
    const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false, InsidePicture(scene)); };
    const TruthMinimum truth = MinimumFromTruth(scene, put);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculation(*ws);
    if (!ws->IsOriented(1)) continue;  // "could not calculate" is honest too
    if (!pass.unconfirmed && !ws->fitDoubtful && !ws->pointsBehind) {
      EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    }
  }
}

// The model turned inside out through photograph 1's centre: every point and every translation
// negated. Each point then lies behind every photograph and projects exactly where it did, so the
// residuals are those of the right model: a minimum the adjustment stays in.
void ThroughTheCentre(CalcWorkspace& ws) {
  for (int i = 1; i <= ws.highestImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    CameraRecord& c = ws.cameras[i - 1];
    c.X0 = -c.X0, c.Y0 = -c.Y0, c.Z0 = -c.Z0;
  }
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    ws.worldX[p - 1] = -ws.worldX[p - 1];
    ws.worldY[p - 1] = -ws.worldY[p - 1];
    ws.worldZ[p - 1] = -ws.worldZ[p - 1];
  }
}

TEST(HardScenes, AModelWithPointsBehindItsPhotographsIsNotTheAnswer) {
  // 7 x 196 at 0.84 px (uniform noise of +-1.455 px), the size of the project that ended with
  // every mark of one photograph behind it and nothing doubting the model.
  const Scene scene = MakeScene(SpreadScene(7, 196, 1.455));
  const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false); };
  const TruthMinimum truth = MinimumFromTruth(scene, put);
  struct Case {
    const char* what;
    int turnedStarts;  // the first attempts that start inside out
    Path path;
    int attempts;
  };
  const Case cases[] = {
      {"the first start inside out: the next attempt", 1, Path::kUsual, 2},
      {"every start inside out: the incremental orientation", 1000, Path::kIncremental, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TruthOrientation start;
    start.scene = &scene;
    start.images = FirstImages(scene.imageCount());
    int starts = 0;  // the pass holds a copy of `start`
    start.then = [&starts, &c](CalcWorkspace& ws) {
      if (starts++ < c.turnedStarts) ThroughTheCentre(ws);
    };
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    const PassSummary pass = RunCalculationPass(*ws, start);
    ASSERT_TRUE(ws->IsOriented(1));
    EXPECT_FALSE(ws->pointsBehind);
    EXPECT_EQ(SummariseDepths(*ws).image, 0);
    EXPECT_TRUE(truth.HeldBy(*ws)) << ws->sumOfSquares << " against " << truth.sumOfSquares;
    EXPECT_EQ(PathOf(pass), c.path);
    EXPECT_EQ(pass.attempts, c.attempts);
  }
}

TEST(HardScenes, APhotographWithItsPointsBehindItMakesTheModelWrong) {
  const Scene scene = MakeScene(SpreadScene(5, 60, 0.5));
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, true);
  for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(*ws, p, scene.point(p));
  DepthSummary depths = SummariseDepths(*ws);
  EXPECT_EQ(depths.image, 0);
  EXPECT_FALSE(depths.wrong);
  EXPECT_TRUE(MarksBehind(*ws).empty());

  // Points 4 and 9 mirrored through photograph 3's centre lie behind it: mismatches, named.
  const CameraRecord& third = scene.camera(3);
  const Rotation33 r = RotationValues(third.alpha, third.beta, third.gamma);
  const Point3 centre{-(r.Get(1, 1) * third.X0 + r.Get(2, 1) * third.Y0 + r.Get(3, 1) * third.Z0),
                      -(r.Get(1, 2) * third.X0 + r.Get(2, 2) * third.Y0 + r.Get(3, 2) * third.Z0),
                      -(r.Get(1, 3) * third.X0 + r.Get(2, 3) * third.Y0 + r.Get(3, 3) * third.Z0)};
  for (int p : {4, 9}) {
    const Point3& x = scene.point(p);
    SetWorldPoint(*ws, p, {2 * centre.x - x.x, 2 * centre.y - x.y, 2 * centre.z - x.z});
  }
  depths = SummariseDepths(*ws);
  EXPECT_EQ(depths.behind, 2);
  EXPECT_EQ(depths.marked, 60);
  EXPECT_FALSE(depths.wrong);
  int onThird = 0;
  for (const SuspectMark& mark : MarksBehind(*ws)) {
    EXPECT_TRUE(mark.point == 4 || mark.point == 9) << mark.point;
    EXPECT_TRUE(mark.behind);
    onThird += mark.image == 3 ? 1 : 0;
  }
  EXPECT_EQ(onThird, 2);

  // More than a tenth of a photograph's points behind it is too many.
  for (int behind : {6, 7}) {
    for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(*ws, p, scene.point(p));
    for (int p = 1; p <= behind; ++p) {
      const Point3& x = scene.point(p);
      SetWorldPoint(*ws, p, {2 * centre.x - x.x, 2 * centre.y - x.y, 2 * centre.z - x.z});
    }
    depths = SummariseDepths(*ws);
    EXPECT_EQ(depths.behind, behind);
    EXPECT_EQ(depths.wrong, behind == 7);
  }

  // Photograph 3 turned round sees every point behind it.
  for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(*ws, p, scene.point(p));
  ws->PutCamera(3, TurnedRound(third));
  depths = SummariseDepths(*ws);
  EXPECT_EQ(depths.image, 3);
  EXPECT_EQ(depths.behind, 60);
  EXPECT_EQ(depths.marked, 60);
  EXPECT_TRUE(depths.wrong);
}

TEST(HardScenes, PassTwoStartsFromPassOnesModel) {
  // Photograph 5 taken a thousandth of the baseline beside photograph 4: placed again from those
  // two, the points scatter in depth and the usual calculation of pass 2 fails from there (the
  // damped adjustment found the minimum again); from pass 1's model it is one step away.
  Scene scene = MakeScene(SpreadScene(5, 60, 0.5));
  scene.cameras[4] = scene.cameras[3];
  scene.cameras[4].X0 += 1e-3;
  test::SeededRandom random(5);
  const CameraProjection projection = PrepareProjection(scene.cameras[4]);
  for (int p = 1; p <= scene.pointCount(); ++p) {
    PixelPosition m = ProjectPoint(projection, scene.point(p));
    m.x += random.Symmetric(0.5);
    m.y += random.Symmetric(0.5);
    scene.marks[4][p - 1] = m;
  }
  auto ws = std::make_unique<CalcWorkspace>();
  PutScene(scene, *ws, false);
  ASSERT_TRUE(RunCalculation(*ws).Solved());
  const CalcResults first = ws->SaveResults();
  CalcFlags freed;
  freed.calcFocalLength = true;
  ws->SetFlags(freed);
  const PassSummary second = RunSecondPass(*ws, first);
  ASSERT_TRUE(second.Solved());
  EXPECT_EQ(PathOf(second), Path::kUsual);
  EXPECT_EQ(second.attempts, 1);
  EXPECT_LE(ws->sumOfSquares, first.sumOfSquares);
  EXPECT_TRUE(SecondPassKept(second, *ws, first));
}

TEST(HardScenes, ASecondPassThatEndsWorseIsNeverKept) {
  struct Case {
    const char* what;
    Outcome outcome;
    ModelPath path;
    double sumOfSquares;  // pass 1's is 100, on 50 marks
    bool pointsBehind;
    bool kept;
    int marks = 50;
  };
  const Case cases[] = {
      {"lower, the usual way", Outcome::kSucceeded, ModelPath::kUsual, 90.0, false, true},
      {"as low within rounding", Outcome::kSucceeded, ModelPath::kUsual, 100.0 + 1e-8, false, true},
      // Forward motion: a far point placed behind seven photographs, 11 times pass 1's sum.
      {"higher, the usual way", Outcome::kSucceeded, ModelPath::kUsual, 1100.0, false, false},
      {"higher, the damped way", Outcome::kSucceeded, ModelPath::kDampedFromStarts, 101.0, false,
       false},
      {"lower, points behind a photograph", Outcome::kSucceeded, ModelPath::kUsual, 90.0, true,
       false},
      {"failed", Outcome::kFailed, ModelPath::kNone, 90.0, false, false},
      {"a photograph more, higher", Outcome::kSucceeded, ModelPath::kUsual, 130.0, false, true, 60},
      {"a photograph less, lower", Outcome::kSucceeded, ModelPath::kUsual, 70.0, false, false, 40},
  };
  CalcResults first;
  first.sumOfSquares = 100.0;
  first.observationCount = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PassSummary pass;
    pass.outcome = c.outcome;
    pass.path = c.path;
    CalcResults second;
    second.sumOfSquares = c.sumOfSquares;
    second.pointsBehind = c.pointsBehind;
    second.observationCount = c.marks;
    EXPECT_EQ(SecondPassKept(pass, second, first), c.kept);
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

TEST(HardScenes, APointAheadOnTheWayIsPlacedAgainAtItsDepth) {
  // Moving forward, a point near the direction of travel just ahead of the last photograph, set
  // far out along photograph 1's ray, as the chains left it: its true depth along that ray
  // carries that mark's noise to the last photographs, tens of pixels from them.
  for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    Scene scene = ForwardTen(200, seed);
    const Point3 ahead{0.01, 0.008, 9.0 + 1.0};
    scene.points.push_back(ahead);
    test::SeededRandom random(seed);
    for (int i = 1; i <= scene.imageCount(); ++i) {
      PixelPosition m = ProjectPoint(PrepareProjection(scene.camera(i)), ahead);
      m.x += random.Symmetric(1.5);
      m.y += random.Symmetric(1.5);
      scene.marks[static_cast<std::size_t>(i - 1)].push_back(m);
    }
    const int p = scene.pointCount();
    auto ws = std::make_unique<CalcWorkspace>();
    PutScene(scene, *ws, true, InsidePicture(scene));
    ASSERT_TRUE(ws->IsMarked(scene.imageCount(), p));
    for (int q = 1; q <= scene.pointCount(); ++q) SetWorldPoint(*ws, q, scene.point(q));
    // Photograph 1 sits at the origin, not turned: its ray is its mark's direction.
    const CameraRecord& first = scene.camera(1);
    const double depth = 1e4;
    SetWorldPoint(*ws, p,
                  {depth * (MarkX(*ws, 1, p) - first.imageWidth * 0.5) / first.c,
                   -depth * (MarkY(*ws, 1, p) - first.imageHeight * 0.5) / first.c, depth});
    PlacePointsAgain(*ws);
    EXPECT_NEAR(ws->worldZ[p - 1], ahead.z, 0.3);
  }
}

// An orientation that gives up is an attempt that leaves no start behind: the usual calculation
// goes on to the next one, and when every one gives up the damped adjustment has none to start
// from and the incremental way finds the model.
TEST(HardScenes, AnOrientationThatGivesUpIsAnAttemptWithoutAStart) {
  const Scene scene = MakeScene(SpreadScene(8, 136, 0.5));
  const auto put = [&](CalcWorkspace& ws) { PutScene(scene, ws, false); };
  const TruthMinimum truth = MinimumFromTruth(scene, put);
  TruthOrientation whole;
  whole.scene = &scene;
  whole.images = FirstImages(scene.imageCount());
  TruthOrientation half = whole;
  half.images = {1, 2, 3};

  struct Case {
    int givingUp;  // attempts that give up before one orients every photograph
    int attempts;
    ModelPath path;
  };
  for (const Case& c : {Case{0, 1, ModelPath::kUsual}, Case{2, 3, ModelPath::kUsual},
                        Case{10, 10, ModelPath::kDampedFromIncremental}}) {
    SCOPED_TRACE(c.givingUp);
    auto ws = std::make_unique<CalcWorkspace>();
    put(*ws);
    int calls = 0;
    const PassSummary pass = RunCalculationPassOrGiveUp(*ws, [&](CalcWorkspace& w) {
      if (++calls <= c.givingUp) {
        half(w);
        return false;
      }
      whole(w);
      return true;
    });
    EXPECT_EQ(pass.attempts, c.attempts);
    EXPECT_EQ(pass.path, c.path);
    ASSERT_TRUE(pass.Solved());
    EXPECT_TRUE(ws->IsOriented(8));
    EXPECT_TRUE(truth.HeldBy(*ws));
  }
}

// Bit for bit: the two results, every number of them.
void ExpectSameBits(const CalcResults& a, const CalcResults& b) {
  const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
  };
  EXPECT_TRUE(same(a.worldX, b.worldX) && same(a.worldY, b.worldY) && same(a.worldZ, b.worldZ));
  EXPECT_TRUE(same(a.sigmaX, b.sigmaX) && same(a.sigmaY, b.sigmaY) && same(a.sigmaZ, b.sigmaZ));
  EXPECT_EQ(std::memcmp(a.cameras.data(), b.cameras.data(), sizeof a.cameras), 0);
  EXPECT_EQ(std::memcmp(a.cameraSigmas.data(), b.cameraSigmas.data(), sizeof a.cameraSigmas), 0);
  EXPECT_EQ(std::memcmp(&a.sumOfSquares, &b.sumOfSquares, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&a.sigma0Squared, &b.sigma0Squared, sizeof(double)), 0);
  EXPECT_EQ(a.observationCount, b.observationCount);
  EXPECT_EQ(a.heldPoints, b.heldPoints);
  ASSERT_EQ(a.suspectMarks.size(), b.suspectMarks.size());
  for (std::size_t k = 0; k < a.suspectMarks.size(); ++k) {
    EXPECT_EQ(a.suspectMarks[k].point, b.suspectMarks[k].point);
    EXPECT_EQ(a.suspectMarks[k].image, b.suspectMarks[k].image);
  }
}

// The thread count is a test's to fix, and put back after.
struct FixedThreads {
  explicit FixedThreads(int threads) { SetCalculationThreads(threads); }
  ~FixedThreads() { SetCalculationThreads(0); }
};

TEST(HardScenes, OneThreadAndSeveralGiveTheSameBits) {
  // Forward motion: each pair's random starts on the threads, every usual attempt failing, then
  // the chains of the incremental orientation side by side. A ring: the usual calculation.
  const Scene scenes[] = {ForwardTen(), MakeScene(SpreadScene(10, 300, 0.5))};
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.imageCount() == 10 && scene.pointCount() == 800 ? "forward" : "ring");
    std::unique_ptr<CalcWorkspace> runs[2];
    PassSummary passes[2];
    for (int k = 0; k < 2; ++k) {
      const FixedThreads threads(k == 0 ? 1 : 4);
      runs[k] = std::make_unique<CalcWorkspace>();
      PutScene(scene, *runs[k], false, InsidePicture(scene));
      passes[k] = RunCalculation(*runs[k]);
    }
    ASSERT_TRUE(passes[0].Solved());
    EXPECT_EQ(passes[0].attempts, passes[1].attempts);
    EXPECT_EQ(passes[0].path, passes[1].path);
    EXPECT_EQ(passes[0].unconfirmed, passes[1].unconfirmed);
    ExpectSameBits(*runs[0], *runs[1]);
  }
}

TEST(HardScenes, StopReachesTheChainsRunningSideBySide) {
  // Every usual attempt fails on forward motion; while the chains run on their own workspaces the
  // calculation's own has nothing oriented, and its pump still runs, so the user can stop them.
  const Scene scene = ForwardTen();
  CallbackMessagePump pump;
  auto ws = std::make_unique<CalcWorkspace>(&pump);
  PutScene(scene, *ws, false, InsidePicture(scene));
  bool stoppedInChains = false;
  pump.SetCallback([&] {
    if (ws->IsOriented(1) || !ws->running) return;
    stoppedInChains = true;
    ws->running = false;
  });
  const PassSummary pass = RunCalculation(*ws);
  EXPECT_TRUE(stoppedInChains);
  EXPECT_EQ(pass.outcome, Outcome::kStopped);
  EXPECT_FALSE(ws->running);
}

}  // namespace
}  // namespace korvanel

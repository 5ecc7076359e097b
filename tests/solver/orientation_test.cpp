#include "solver/orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/message_pump.h"
#include "framework/status_text.h"
#include "solver/bundle_scenes.h"
#include "solver/calc_progress.h"
#include "solver/matrix.h"
#include "solver/scene_fixture.h"
#include "solver/uniform_random.h"
#include "support/camera_at_origin.h"
#include "support/matrices.h"

namespace korvanel {
namespace {

using test::Column;

// ---------------------------------------------------------------------------------------------
// The documented algorithms written plainly with Matrix operations: the oracle for the fast
// paths, which must give the same numbers bit for bit.

Matrix DividedBy(const Matrix& v, double d) {
  return Column(v.Get(1, 1) / d, v.Get(2, 1) / d, v.Get(3, 1) / d);
}

Matrix Unit(const Matrix& v) {
  return DividedBy(v, v.ColumnNorm());
}

// O = M^-1 (-p4) and the ray direction M^-1 (g - p4) - O of P = [M | p4].
Matrix Centre(const Matrix& p) {
  return p.Block(1, 1, 3, 3).Inverse() * (-1.0 * p.Block(1, 4, 3, 1));
}

Matrix RayDirection(const Matrix& p, double x, double y) {
  const Matrix q = p.Block(1, 1, 3, 3).Inverse() * (Column(x, y, 1.0) - p.Block(1, 4, 3, 1));
  return q - Centre(p);
}

std::vector<double> ReferenceResiduals(CalcWorkspace& ws, int ref, int nw, const Pose& x) {
  SetPose(ws.cameras[nw - 1], x);
  const Matrix p1 = ProjectionMatrix(ws.cameras[ref - 1]);
  const Matrix p2 = ProjectionMatrix(ws.cameras[nw - 1]);
  const Matrix b = Unit(Centre(p2) - Centre(p1));
  std::vector<double> r;
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (!XSet(ws, ref, p) || !XSet(ws, nw, p)) continue;
    const Matrix d1 = Unit(RayDirection(p1, MarkX(ws, ref, p), MarkY(ws, ref, p)));
    const Matrix d2 = Unit(RayDirection(p2, MarkX(ws, nw, p), MarkY(ws, nw, p)));
    r.push_back((Cross(d1, d2).Transpose() * b).Get(1, 1));
  }
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (!ws.IsWorldPointSet(p) || !XSet(ws, nw, p)) continue;
    Matrix X(4, 1);
    X.Set(1, 1, ws.worldX[p - 1]);
    X.Set(2, 1, ws.worldY[p - 1]);
    X.Set(3, 1, ws.worldZ[p - 1]);
    X.Set(4, 1, 1.0);
    const Matrix h = p2 * X;
    if (h.Get(3, 1) == 0.0) {
      r.push_back(kRelativeFocalPlaneResidual);
      r.push_back(kRelativeFocalPlaneResidual);
    } else {
      r.push_back(h.Get(1, 1) / h.Get(3, 1) - MarkX(ws, nw, p));
      r.push_back(h.Get(2, 1) / h.Get(3, 1) - MarkY(ws, nw, p));
    }
  }
  r.push_back((std::sqrt(x[3] * x[3] + x[4] * x[4] + x[5] * x[5]) - 1.0) * 0.001);
  return r;
}

double Depth(const Matrix& p, const Point3& X) {
  Matrix h(4, 1);
  h.Set(1, 1, X.x);
  h.Set(2, 1, X.y);
  h.Set(3, 1, X.z);
  h.Set(4, 1, 1.0);
  return (p * h).Get(3, 1);
}

double ReferenceDistance(const Matrix& p, const Point3& X, double mx, double my) {
  Matrix h(4, 1);
  h.Set(1, 1, X.x);
  h.Set(2, 1, X.y);
  h.Set(3, 1, X.z);
  h.Set(4, 1, 1.0);
  const Matrix q = p * h;
  if (q.Get(3, 1) == 0.0) return kRelativeFocalPlaneResidual;
  const double dx = q.Get(1, 1) / q.Get(3, 1) - mx;
  const double dy = q.Get(2, 1) / q.Get(3, 1) - my;
  return std::sqrt(dx * dx + dy * dy);
}

bool ReferenceInFront(const CalcWorkspace& ws, int a, int b) {
  const Matrix pa = ProjectionMatrix(ws.cameras[a - 1]);
  const Matrix pb = ProjectionMatrix(ws.cameras[b - 1]);
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (!XSet(ws, a, p) || !XSet(ws, b, p)) continue;
    const Point3 X = TriangulateTwoView(MarkX(ws, a, p), MarkY(ws, a, p), pa, MarkX(ws, b, p),
                                        MarkY(ws, b, p), pb);
    const double wa = Depth(pa, X);
    const double wb = Depth(pb, X);
    if (wa < 0 || std::isnan(wa) || wb < 0 || std::isnan(wb)) return false;
  }
  return true;
}

double ReferenceMaxPair(const CalcWorkspace& ws, int a, int b) {
  const Matrix pa = ProjectionMatrix(ws.cameras[a - 1]);
  const Matrix pb = ProjectionMatrix(ws.cameras[b - 1]);
  double largest = 0.0;
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (!XSet(ws, a, p) || !XSet(ws, b, p)) continue;
    const Point3 X = TriangulateTwoView(MarkX(ws, a, p), MarkY(ws, a, p), pa, MarkX(ws, b, p),
                                        MarkY(ws, b, p), pb);
    for (double d : {ReferenceDistance(pa, X, MarkX(ws, a, p), MarkY(ws, a, p)),
                     ReferenceDistance(pb, X, MarkX(ws, b, p), MarkY(ws, b, p))})
      if (!std::isnan(largest) && (std::isnan(d) || d > largest)) largest = d;
  }
  return largest;
}

double SumSquares(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return s;
}

// RelativeOrientation step by step: every evaluation in full (also the one at the top of each
// iteration, which repeats the previous one), the Jacobian by fdjac2's formula, the normal
// equations with Matrix. Returns the number of evaluations.
int ReferenceRelativeOrientation(CalcWorkspace& ws, int ref, int nw, SubtractiveRandom& random) {
  int evaluations = 0;
  auto residuals = [&](const Pose& x) {
    ++evaluations;
    return ReferenceResiduals(ws, ref, nw, x);
  };
  const double eps = std::sqrt(std::max(1e-12, DBL_EPSILON));
  const CameraRecord refCamera = ws.cameras[ref - 1];
  double best = 1e8;
  Pose bestX{};
  bool haveBest = false;
  int valid = 0;
  Pose x{};
  for (int start = 1; start <= 250; ++start) {
    double u[6];
    for (double& v : u) v = random.Next();
    x = {180 * u[0] - 90,
         180 * u[1] - 90,
         180 * u[2] - 90,
         refCamera.X0 + 5 * (u[3] - 0.5),
         refCamera.Y0 + 5 * (u[4] - 0.5),
         refCamera.Z0 + 5 * (u[5] - 0.5)};
    std::vector<double> last = residuals(x);
    double lambda = 0.001;
    if (ReferenceInFront(ws, ref, nw)) {
      for (int iteration = 1; iteration <= 100; ++iteration) {
        const std::vector<double> r = residuals(x);
        const int n = static_cast<int>(r.size());
        const double s0 = SumSquares(r);
        Matrix jacobian(n, 6);
        for (int j = 0; j < 6; ++j) {
          double h = eps * std::fabs(x[j]);
          if (h == 0.0) h = eps;
          Pose stepped = x;
          stepped[j] = x[j] + h;
          const std::vector<double> rj = residuals(stepped);
          for (int k = 0; k < n; ++k) jacobian.Set(k + 1, j + 1, (rj[k] - r[k]) / h);
        }
        Matrix normal = jacobian.Transpose() * jacobian;
        for (int i = 1; i <= 6; ++i) normal.Set(i, i, normal.Get(i, i) * (1 + lambda));
        Matrix minusR(n, 1);
        for (int k = 0; k < n; ++k) minusR.Set(k + 1, 1, -r[k]);
        const Matrix delta = normal.Inverse() * (jacobian.Transpose() * minusR);
        Pose trial;
        for (int k = 0; k < 6; ++k) trial[k] = x[k] + delta.Get(k + 1, 1);
        last = residuals(trial);
        const double s1 = SumSquares(last);
        if (s1 > s0) {
          lambda = 10 * lambda;
        } else {
          lambda = 0.1 * lambda;
          x = trial;
        }
        double step = 0.0;
        for (int k = 1; k <= 6; ++k) step += delta.Get(k, 1) * delta.Get(k, 1);
        if (step < 0.001 || !ReferenceInFront(ws, ref, nw)) break;
      }
    }
    if (!ReferenceInFront(ws, ref, nw)) {
      x[3] = -x[3];
      x[4] = -x[4];
      x[5] = -x[5];
      last = residuals(x);
    }
    const double s = SumSquares(last);
    bool usable = ReferenceInFront(ws, ref, nw);
    for (int k = 0; k < 3; ++k) usable = usable && std::isfinite(x[k]) && std::fabs(x[k]) <= 1e6;
    if (usable && s < best) {
      best = s;
      bestX = x;
      haveBest = true;
    }
    if (usable) ++valid;
    if (valid >= 25 && ReferenceMaxPair(ws, ref, nw) < 10) break;
  }
  EXPECT_TRUE(haveBest) << "the oracle covers found orientations only";
  for (int k = 0; k < 3; ++k) {
    while (bestX[k] < -180) bestX[k] += 360;
    while (bestX[k] > 180) bestX[k] -= 360;
  }
  SetPose(ws.cameras[nw - 1], bestX);
  return evaluations;
}

// Three photographs with noisy marks; photograph 3 misses some points so that its orientation
// has common points without world points and world points it does not share with its reference.
struct NoisyThree {
  Scene scene = MakeScene([] {
    SceneOptions o;
    o.cameraCount = 3;
    o.pointCount = 24;
    o.pixelNoise = 0.4;
    return o;
  }());
  static bool Marked(int image, int point) {
    if (image == 1) return point <= 20;
    if (image == 3) return point >= 6;
    return true;
  }
};

TEST(RelativeResidualsTest, SameBitsAsTheMatrixFormsWithCommonAndKnownPoints) {
  NoisyThree three;
  auto ws = MakeWorkspace(three.scene, NoisyThree::Marked);
  ws->PutCamera(1, three.scene.camera(1));
  ws->PutCamera(2, three.scene.camera(2));
  for (int p = 1; p <= 12; ++p) SetWorldPoint(*ws, p, three.scene.point(p));

  // ref 2 is a turned and moved camera, so nothing cancels to zero by accident.
  RelativeResiduals fast(*ws, 2, 3);
  EXPECT_EQ(fast.Common().Count(), 19);  // points 6 .. 24
  EXPECT_EQ(fast.KnownCount(), 7);       // points 6 .. 12
  ASSERT_EQ(fast.Count(), 19 + 2 * 7 + 1);
  EXPECT_EQ(fast.Count(), CommonPointCount(*ws, 2, 3) + 2 * KnownPointCount(*ws, 3) + 1);

  const Pose truth = PoseOf(three.scene.camera(3));
  SubtractiveRandom random(-7);
  std::vector<Pose> poses = {truth, {0, 0, 0, 1, 0, 0}, {-3, 91, 179, -0.2, 0.3, -5}};
  for (int k = 0; k < 5; ++k) {
    Pose x;
    for (double& v : x) v = 200 * random.Next() - 100;
    poses.push_back(x);
  }
  for (const Pose& x : poses) {
    std::vector<double> r(static_cast<std::size_t>(fast.Count()), -1.0);
    ASSERT_TRUE(fast.Evaluate(x.data(), r.data()));
    EXPECT_EQ(PoseOf(ws->cameras[2]), x) << "the parameters are stored into camera new";
    const bool inFront = fast.PointsInFront();
    const double maxPair = fast.MaxPairResidual();
    const std::vector<double> expected = ReferenceResiduals(*ws, 2, 3, x);
    ASSERT_EQ(r.size(), expected.size());
    for (std::size_t k = 0; k < r.size(); ++k) ASSERT_EQ(r[k], expected[k]) << "residual " << k;
    EXPECT_EQ(inFront, ReferenceInFront(*ws, 2, 3));
    EXPECT_EQ(inFront, PointsInFront(*ws, 2, 3));
    EXPECT_EQ(maxPair, ReferenceMaxPair(*ws, 2, 3));
    EXPECT_EQ(maxPair, MaxPairResidual(*ws, 2, 3));
  }

  // At the true pose the residuals are as small as the noise of the marks.
  std::vector<double> r(static_cast<std::size_t>(fast.Count()));
  ASSERT_TRUE(fast.Evaluate(truth.data(), r.data()));
  for (int k = 0; k < 19; ++k) EXPECT_LT(std::fabs(r[k]), 1e-3) << k;
  for (int k = 19; k < 33; ++k) EXPECT_LT(std::fabs(r[k]), 1.0) << k;
  EXPECT_TRUE(fast.PointsInFront());
}

TEST(RelativeResidualsTest, PointInTheFocalPlaneGetsTheLargeResidualAndKeepsTheCount) {
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 10});
  auto ws = MakeWorkspace(scene);
  ws->PutCamera(1, scene.camera(1));
  // New with angles 0 and t = (-1, 0, 0) looks along +Z with w = Z: a world point with Z = 0
  // lies in its focal plane; point 2 is an ordinary known point.
  SetWorldPoint(*ws, 1, {0.5, 0.5, 0.0});
  SetWorldPoint(*ws, 2, scene.point(2));
  RelativeResiduals fast(*ws, 1, 2);
  ASSERT_EQ(fast.Count(), 10 + 2 * 2 + 1);
  const Pose x = {0, 0, 0, -1, 0, 0};
  std::vector<double> r(static_cast<std::size_t>(fast.Count()));
  ASSERT_TRUE(fast.Evaluate(x.data(), r.data()));
  EXPECT_EQ(r[10], kRelativeFocalPlaneResidual);
  EXPECT_EQ(r[11], kRelativeFocalPlaneResidual);
  for (double v : r) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NE(r[12], kRelativeFocalPlaneResidual);
  EXPECT_EQ(r.back(), 0.0);
}

TEST(RelativeOrientationTest, SameBitsAndEvaluationsAsTheStepByStepOracle) {
  NoisyThree three;
  auto fast = MakeWorkspace(three.scene, NoisyThree::Marked);
  auto slow = MakeWorkspace(three.scene, NoisyThree::Marked);
  for (CalcWorkspace* ws : {fast.get(), slow.get()}) {
    ws->PutCamera(1, three.scene.camera(1));
    ws->PutCamera(2, three.scene.camera(2));
    for (int p = 1; p <= 12; ++p) SetWorldPoint(*ws, p, three.scene.point(p));
  }
  CallbackMessagePump pump;
  fast->SetMessagePump(&pump);
  for (int seed : {-1, -5}) {
    SCOPED_TRACE(seed);
    SubtractiveRandom a(seed);
    SubtractiveRandom b(seed);
    const int before = pump.count();
    RelativeOrientationWith(*fast, 2, 3, [&a] { return a.Next(); });
    const int evaluations = ReferenceRelativeOrientation(*slow, 2, 3, b);
    EXPECT_EQ(pump.count() - before, evaluations);
    EXPECT_EQ(PoseOf(fast->cameras[2]), PoseOf(slow->cameras[2]));
    EXPECT_EQ(a.Next(), b.Next()) << "the same number of draws";
  }
}

TEST(OrientPhotographsTest, SameBitsAsOrientingAndTriangulatingPairByPair) {
  NoisyThree three;
  auto fast = MakeWorkspace(three.scene, NoisyThree::Marked);
  auto slow = MakeWorkspace(three.scene, NoisyThree::Marked);
  SubtractiveRandom a(-3);
  OrientPhotographsWith(*fast, [&a] { return a.Next(); });

  SubtractiveRandom b(-3);
  CalcWorkspace& ws = *slow;
  SetPose(ws.cameras[0], {0, 0, 0, 0, 0, 0});
  for (;;) {
    int ref = 0, nw = 0, most = 0;
    for (int i = 1; i <= ws.highestImage; ++i)
      for (int j = 1; j <= ws.highestImage; ++j)
        if (ws.IsOriented(i) && !ws.IsOriented(j) && CommonPointCount(ws, i, j) > most) {
          most = CommonPointCount(ws, i, j);
          ref = i;
          nw = j;
        }
    if (most > 0) ReferenceRelativeOrientation(ws, ref, nw, b);
    for (int i = 1; i <= ws.highestImage; ++i)
      for (int j = i + 1; j <= ws.highestImage; ++j)
        if (ws.IsOriented(i) && ws.IsOriented(j)) TriangulatePair(ws, i, j);
    if (most == 0) break;
  }
  EXPECT_EQ(WorkspaceDifference(*fast, *slow), "");
  EXPECT_TRUE(fast->IsOriented(3));
}

// A generator that takes numbers back, as the process-wide one does.
struct ReturningSource {
  explicit ReturningSource(int seed) : random(seed) {}
  double Next() {
    ++drawn;
    if (returned.empty()) return random.Next();
    const double v = returned.back();
    returned.pop_back();
    return v;
  }
  void GiveBack(std::span<const double> values) {
    drawn -= static_cast<long>(values.size());
    for (auto it = values.rbegin(); it != values.rend(); ++it) returned.push_back(*it);
  }
  SubtractiveRandom random;
  std::vector<double> returned;
  long drawn = 0;
};

TEST(OrientPhotographsTest, StartsOnSeveralThreadsGiveTheBitsOfOneAtATime) {
  // Enough common points for the threads; with noise, turned photographs and a share of marks,
  // so that some pairs end early and some try every start.
  SceneOptions options = SpreadScene(6, 150, 0.5);
  options.stepDegrees = 35.0;
  const Scene scene = MakeScene(options);
  for (int seed : {-1, -4, -9}) {
    SCOPED_TRACE(seed);
    auto serial = MakeWorkspace(scene, RandomVisibility(0.8));
    auto threaded = MakeWorkspace(scene, RandomVisibility(0.8));
    ReturningSource a(seed), b(seed);
    OrientPhotographsWith(*serial, [&a] { return a.Next(); });
    OrientPhotographsWith(
        *threaded, [&b] { return b.Next(); }, OrientationFallback::kOn,
        [&b](std::span<const double> v) { b.GiveBack(v); });
    EXPECT_EQ(WorkspaceDifference(*serial, *threaded), "");
    EXPECT_TRUE(threaded->IsOriented(6));
    EXPECT_EQ(a.drawn, b.drawn);
    EXPECT_EQ(a.Next(), b.Next()) << "the draws left for the next orientation";
  }
}

TEST(OrientPhotographsTest, GivesUpOnMarksFarFromTheirPointsAndDrawsNothingMore) {
  SceneOptions options = SpreadScene(6, 150, 0.5);
  options.stepDegrees = 35.0;
  const Scene scene = MakeScene(options);
  auto plain = MakeWorkspace(scene, RandomVisibility(0.8));
  ReturningSource a(-1);
  OrientPhotographsWith(*plain, [&a] { return a.Next(); });
  ASSERT_TRUE(plain->IsOriented(6));

  // A limit the orientation stays below changes nothing, bit for bit.
  auto limited = MakeWorkspace(scene, RandomVisibility(0.8));
  ReturningSource b(-1);
  EXPECT_TRUE(OrientPhotographsWith(
      *limited, [&b] { return b.Next(); }, OrientationFallback::kOn, {}, kGiveUpOrientationAbove));
  EXPECT_EQ(WorkspaceDifference(*plain, *limited), "");
  EXPECT_EQ(a.drawn, b.drawn);

  // Below the noise of the marks: the first pair is oriented as without a limit, its points
  // miss their marks by a little, and nothing more is oriented or drawn.
  auto strict = MakeWorkspace(scene, RandomVisibility(0.8));
  ReturningSource c(-1);
  EXPECT_FALSE(OrientPhotographsWith(
      *strict, [&c] { return c.Next(); }, OrientationFallback::kOn, {}, 1e-9));
  int oriented = 0;
  for (int i = 1; i <= 6; ++i) oriented += strict->IsOriented(i);
  EXPECT_EQ(oriented, 2);
  for (int i = 1; i <= 6; ++i)
    if (strict->IsOriented(i)) {
      EXPECT_EQ(PoseOf(strict->cameras[i - 1]), PoseOf(plain->cameras[i - 1]));
    }
  EXPECT_GT(c.drawn, 0);
  EXPECT_LT(c.drawn, a.drawn);
}

// ---------------------------------------------------------------------------------------------
// Outcomes. The process-wide generator may be anywhere in its sequence when these run, so they
// check what holds for any start: several generator states are tried where it matters.

// Points spread over a wide field of view. With the fixture's narrow default (ball radius 1.5 at
// distance 10) the shallow relief leaves flat valleys in which the random starts settle, loosely
// converged, below the 10 pixel pair residual of the early exit: for about one generator state
// in ten the orientation then ends a few degrees off and the bundle adjustment has to mend it.
SceneOptions WideScene(int cameras, int points) {
  SceneOptions o;
  o.cameraCount = cameras;
  o.pointCount = points;
  o.ballRadius = 4.0;
  o.imageWidth = 1600;
  o.imageHeight = 1200;
  return o;
}

// The same rotation (angle triples may differ by the twin (a + 180, 180 - b, g + 180)).
void ExpectSameRotation(const CameraRecord& got, const CameraRecord& want, double tolerance) {
  const Rotation33 r = RotationValues(got.alpha, got.beta, got.gamma);
  const Rotation33 t = RotationValues(want.alpha, want.beta, want.gamma);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.m[k], t.m[k], tolerance) << k;
}

TEST(OrientPhotographsTest, TwoExactPhotographsGiveTheTrueRelativePoseAtUnitBaseline) {
  // 600 points: the orientation fits a spread share of them, and every one is triangulated.
  for (int points : {20, 600})
    for (int seed : {0, -1, -2, -3, -4, -5}) {
      SCOPED_TRACE(testing::Message() << points << " points, seed " << seed);
      const Scene scene = MakeScene(WideScene(2, points));
      const Pose truth = PoseOf(scene.camera(2));
      ASSERT_NEAR(std::hypot(truth[3], truth[4], truth[5]), 1.0, 1e-12);
      auto ws = MakeWorkspace(scene);
      SubtractiveRandom random(seed == 0 ? -1 : seed);
      if (seed == 0)
        OrientPhotographs(*ws);  // the process-wide generator, wherever it stands
      else
        OrientPhotographsWith(*ws, [&random] { return random.Next(); });
      EXPECT_EQ(PoseOf(ws->cameras[0]), (Pose{0, 0, 0, 0, 0, 0}));
      ExpectSameRotation(ws->cameras[1], scene.camera(2), 1e-7);
      // The direction of the translation, and its length 1 as closely as the scale term holds it.
      const Pose got = PoseOf(ws->cameras[1]);
      const double length = std::hypot(got[3], got[4], got[5]);
      EXPECT_NEAR(length, 1.0, 1e-3);
      for (int k = 3; k < 6; ++k) EXPECT_NEAR(got[k] / length, truth[k], 1e-5) << k;
      // Every point seen twice is triangulated, in the scene's frame.
      for (int p = 1; p <= scene.pointCount(); ++p) {
        EXPECT_NEAR(ws->worldX[p - 1], scene.point(p).x, 1e-2);
        EXPECT_NEAR(ws->worldZ[p - 1], scene.point(p).z, 1e-2);
      }
    }
}

TEST(OrientPhotographsTest, OrientsEveryConnectedPhotographWithAnglesInRange) {
  // Cameras up to 60 degrees round the ball from photograph 1; photograph 6 sees only points
  // that no other photograph sees.
  SceneOptions options = WideScene(6, 35);
  options.stepDegrees = 15;
  const Scene scene = MakeScene(options);
  auto ws = MakeWorkspace(scene, [](int image, int p) { return (image == 6) == (p > 30); });
  OrientPhotographs(*ws);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ws->IsOriented(i));
    const CameraRecord& c = ws->cameras[i - 1];
    for (double angle : {c.alpha, c.beta, c.gamma}) {
      EXPECT_GE(angle, -180.0);
      EXPECT_LE(angle, 180.0);
    }
    ExpectSameRotation(c, scene.camera(i), 1e-5);
  }
  EXPECT_FALSE(ws->IsOriented(6));
}

TEST(OrientPhotographsTest, OrientsAgainstThePhotographWithMostCommonPoints) {
  // 1 sees points 1 .. 20, 2 all 30, 3 points 9 .. 28: (1, 2) first, then 3 shares 12 points
  // with 1 and 20 with 2.
  Scene scene = MakeScene({.cameraCount = 3, .pointCount = 30});
  auto ws = MakeWorkspace(scene, [](int image, int p) {
    if (image == 1) return p <= 20;
    if (image == 3) return p >= 9 && p <= 28;
    return true;
  });
  ASSERT_EQ(CommonPointCount(*ws, 1, 3), 12);
  ASSERT_EQ(CommonPointCount(*ws, 2, 3), 20);
  RecordingStatusText status;
  ws->SetStatusText(&status);
  OrientPhotographs(*ws);
  ASSERT_FALSE(status.texts().empty());
  EXPECT_EQ(status.texts().front(), "Calculating (1,2)");
  bool sawTwoThree = false;
  for (const std::string& text : status.texts()) {
    EXPECT_EQ(text.find("(1,3)"), std::string::npos);
    sawTwoThree = sawTwoThree || text.rfind("Calculating (2,3)", 0) == 0;
  }
  EXPECT_TRUE(sawTwoThree);
  EXPECT_TRUE(ws->IsOriented(3));
}

TEST(OrientPhotographsTest, PhotographsKeptFromBeforeAreOnlyTriangulated) {
  Scene scene = MakeScene({.cameraCount = 3, .pointCount = 15});
  auto ws = MakeWorkspace(scene);
  for (int i = 1; i <= 3; ++i) ws->PutCamera(i, scene.camera(i));
  CallbackMessagePump pump;
  ws->SetMessagePump(&pump);
  OrientPhotographs(*ws);
  EXPECT_EQ(pump.count(), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(PoseOf(ws->cameras[i - 1]), PoseOf(scene.camera(i)));
  // The last pair that sees a point, (2, 3), gives its value.
  auto expected = MakeWorkspace(scene);
  for (int i = 1; i <= 3; ++i) expected->PutCamera(i, scene.camera(i));
  TriangulatePair(*expected, 2, 3);
  for (int p = 1; p <= 15; ++p) {
    EXPECT_EQ(ws->worldX[p - 1], expected->worldX[p - 1]);
    EXPECT_NEAR(ws->worldY[p - 1], scene.point(p).y, 1e-9);
  }
}

struct PairCase {
  const char* name;
  std::vector<int> oriented;
  std::vector<std::array<int, 3>> shared;  // photograph a, photograph b, points they share
  int ref;                                 // 0: no pair
  int newImage;
};

TEST(FindPairToOrientTest, MostCommonPointsFirstPairInScanOrderOnATie) {
  const std::vector<PairCase> cases = {
      {"most points wins", {1}, {{1, 2, 5}, {1, 3, 7}}, 1, 3},
      {"better from a later reference", {1, 2}, {{1, 3, 12}, {2, 3, 20}}, 2, 3},
      {"tie goes to the lower reference", {1, 2}, {{1, 3, 10}, {2, 3, 10}}, 1, 3},
      {"tie goes to the lower new photograph", {1}, {{1, 2, 5}, {1, 3, 5}}, 1, 2},
      {"oriented pairs do not count", {1, 2}, {{1, 2, 30}, {2, 3, 4}}, 2, 3},
      {"nothing shared", {1}, {{2, 3, 9}}, 0, 0},
      {"everything oriented", {1, 2, 3}, {{1, 2, 9}, {2, 3, 9}}, 0, 0},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto ws = std::make_unique<CalcWorkspace>();
    int next = 1;
    for (const auto& [a, b, count] : c.shared)
      for (int k = 0; k < count; ++k, ++next) {
        ws->PutImagePoint(a, next, 10, 10);
        ws->PutImagePoint(b, next, 20, 20);
      }
    for (int i : c.oriented) ws->cameras[i - 1].alpha = 0.0;
    int ref = -1, newImage = -1;
    EXPECT_EQ(FindPairToOrient(*ws, ref, newImage), c.ref != 0);
    if (c.ref != 0) {
      EXPECT_EQ(ref, c.ref);
      EXPECT_EQ(newImage, c.newImage);
    }
  }
}

TEST(NormalizeAngleTest, TakesOffWholeTurnsIntoTheClosedRange) {
  const double cases[][2] = {{0, 0},      {180, 180}, {-180, -180}, {190, -170},
                             {-190, 170}, {540, 180}, {-540, -180}, {720.5, 0.5},
                             {-1e6, 80},  {359, -1},  {1e6, -80},   {-0.0, -0.0}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeAngle(c[0]), c[1]) << c[0];
}

// ---------------------------------------------------------------------------------------------
// Stop and failures.

TEST(RelativeOrientationTest, StopInAPumpReturnsAtOnceWritingNothing) {
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 12});
  for (int stopAt : {1, 2, 5, 40}) {
    SCOPED_TRACE(stopAt);
    auto ws = MakeWorkspace(scene);
    SetPose(ws->cameras[0], {0, 0, 0, 0, 0, 0});
    RecordingStatusText status;
    ws->SetStatusText(&status);
    CameraRecord atStop;
    std::size_t textsAtStop = 0;
    CallbackMessagePump pump;
    pump.SetCallback([&] {
      if (pump.count() != stopAt) return;
      ws->running = false;
      atStop = ws->cameras[1];
      textsAtStop = status.texts().size();
    });
    ws->SetMessagePump(&pump);
    OrientPhotographs(*ws);
    EXPECT_EQ(pump.count(), stopAt);
    // Camera 2 as the evaluation before the stop left it; no triangulation; no progress text
    // after the pump that stopped (it would hide "Calculation interrupted").
    EXPECT_EQ(PoseOf(ws->cameras[1]), PoseOf(atStop));
    EXPECT_EQ(ws->IsOriented(2), stopAt > 1);
    for (int p = 1; p <= 12; ++p) EXPECT_FALSE(ws->IsWorldPointSet(p));
    EXPECT_EQ(status.texts().size(), textsAtStop);
    EXPECT_EQ(textsAtStop, stopAt > 1 ? 1u : 0u);
  }
}

TEST(RelativeOrientationTest, EveryEvaluationPumpsCountsProgressAndStoresItsParameters) {
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 12});
  auto ws = MakeWorkspace(scene);
  SetPose(ws->cameras[0], {0, 0, 0, 0, 0, 0});
  RecordingStatusText status;
  ws->SetStatusText(&status);
  // What camera 2 held at each pump: the parameters of the evaluation before.
  std::vector<Pose> stored;
  CallbackMessagePump pump([&] { stored.push_back(PoseOf(ws->cameras[1])); });
  ws->SetMessagePump(&pump);
  RelativeOrientation(*ws, 1, 2);

  const int evaluations = pump.count();
  ASSERT_GT(evaluations, 200);
  // "Calculating (1,2)" at evaluations 1, 201, 401, ..., with the dots at 101, 301, ...
  ASSERT_EQ(static_cast<int>(status.texts().size()), (evaluations + 99) / 100);
  for (std::size_t k = 0; k < status.texts().size(); ++k)
    EXPECT_EQ(status.texts()[k], k % 2 == 0 ? "Calculating (1,2)" : "Calculating (1,2)...");

  // Each Jacobian: six evaluations after the one at x, each with one parameter stepped by
  // 1e-6 of its size, in order.
  int jacobians = 0;
  for (std::size_t k = 1; k + 6 < stored.size(); ++k) {
    bool jacobian = true;
    for (int j = 0; j < 6 && jacobian; ++j) {
      Pose expected = stored[k];
      const double h = std::fabs(expected[j]) * 1e-6;
      expected[j] += h == 0 ? 1e-6 : h;
      for (int q = 0; q < 6; ++q)
        jacobian = jacobian && std::fabs(stored[k + 1 + j][q] - expected[q]) <=
                                   1e-12 * (1 + std::fabs(expected[q]));
      jacobian = jacobian && stored[k + 1 + j][j] != stored[k][j];
    }
    jacobians += jacobian ? 1 : 0;
  }
  EXPECT_GT(jacobians, 0);
  EXPECT_LT(jacobians * 8, evaluations + 1);
}

TEST(RelativeOrientationTest, NotRunningReturnsBeforeAnyEvaluation) {
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 12});
  auto ws = MakeWorkspace(scene);
  ws->running = false;
  SetPose(ws->cameras[0], {0, 0, 0, 0, 0, 0});
  CallbackMessagePump pump;
  ws->SetMessagePump(&pump);
  RelativeOrientation(*ws, 1, 2);
  EXPECT_EQ(pump.count(), 1);
  EXPECT_FALSE(ws->IsOriented(2));
}

TEST(RelativeOrientationTest, WhenEveryStartFailsTheLastStartIsKept) {
  // A mark far out (finite, so accepted) makes its triangulation non-finite: no start ever has
  // the points in front. Each start is then its evaluation and the mirror's, and the photograph
  // keeps the last (mirrored) start, so that the orientation does not pick it again forever.
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 12});
  auto ws = MakeWorkspace(scene);
  ws->PutImagePoint(2, 7, 1e300, 100);
  SetPose(ws->cameras[0], {0, 0, 0, 0, 0, 0});
  CallbackMessagePump pump;
  ws->SetMessagePump(&pump);
  SubtractiveRandom random(-1);
  // The random starts alone (the fallback adds an evaluation and its mirror).
  RelativeOrientationWith(
      *ws, 1, 2, [&random] { return random.Next(); }, OrientationFallback::kOff);
  EXPECT_EQ(pump.count(), 2 * 250);

  SubtractiveRandom again(-1);
  double u[6];
  for (int k = 0; k < 250 * 6; ++k) u[k % 6] = again.Next();
  const Pose last = {180 * u[0] - 90,         180 * u[1] - 90,         180 * u[2] - 90,
                     -(0 + 5 * (u[3] - 0.5)), -(0 + 5 * (u[4] - 0.5)), -(0 + 5 * (u[5] - 0.5))};
  EXPECT_EQ(PoseOf(ws->cameras[1]), last);
}

TEST(RelativeOrientationTest, StartsWithRunawayAnglesFailAndRefMovedByOneIsKept) {
  // Angles far beyond a million degrees, as a diverged fit leaves them: whatever their cost
  // they must not win (taking whole turns off 1.8e20 would never end), and when no start is left
  // the photograph gets ref's pose moved by one unit.
  Scene scene = MakeScene({.cameraCount = 2, .pointCount = 12});
  auto ws = MakeWorkspace(scene);
  SetPose(ws->cameras[0], {0, 0, 0, 0, 0, 0});
  SubtractiveRandom random(-1);
  int draws = 0;
  // The random starts alone: the fallback would find the true pose.
  RelativeOrientationWith(
      *ws, 1, 2, [&] { return draws++ % 6 == 0 ? 1e18 : random.Next(); },
      OrientationFallback::kOff);
  EXPECT_EQ(draws, 250 * 6);
  EXPECT_EQ(PoseOf(ws->cameras[1]), (Pose{0, 0, 0, 1, 0, 0}));
}

TEST(RelativeOrientationTest, TooFewCommonPointsStillEndsOrientedWithFiniteValues) {
  // With 1 .. 3 common points the Levenberg-Marquardt system is (nearly) singular and steps run
  // away; such starts must fail rather than end in non-finite or endless angles.
  for (int shared : {1, 2, 3}) {
    SCOPED_TRACE(shared);
    Scene scene = MakeScene({.cameraCount = 3, .pointCount = 20});
    auto ws = MakeWorkspace(scene, [shared](int image, int p) {
      return image != 3 || p <= shared;  // 3 shares only the first points
    });
    OrientPhotographs(*ws);
    ASSERT_TRUE(ws->IsOriented(3));
    const CameraRecord& c = ws->cameras[2];
    for (double v : {c.alpha, c.beta, c.gamma}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, -180.0);
      EXPECT_LE(v, 180.0);
    }
    for (double v : {c.X0, c.Y0, c.Z0}) EXPECT_TRUE(std::isfinite(v));
  }
}

// ---------------------------------------------------------------------------------------------
// The pair operations on small hand-made cases.

// Camera along +Z at the origin (or moved by t), c 1000, 640 x 480.
CameraRecord AxisCamera(double tx = 0, double ty = 0, double tz = 0) {
  CameraRecord c = test::CameraAtOrigin(640, 480, 1000);
  c.X0 = tx;
  c.Y0 = ty;
  c.Z0 = tz;
  return c;
}

PixelPosition Project(const CameraRecord& c, const Point3& X) {
  return ProjectPoint(c, X);
}

// Photographs 1 and 2: a stereo pair one unit apart looking along +Z.
std::unique_ptr<CalcWorkspace> StereoPair(const std::vector<Point3>& points) {
  auto ws = std::make_unique<CalcWorkspace>();
  ws->PutCamera(1, AxisCamera());
  ws->PutCamera(2, AxisCamera(-1));
  for (std::size_t k = 0; k < points.size(); ++k) {
    const int p = static_cast<int>(k) + 1;
    const PixelPosition m1 = Project(ws->cameras[0], points[k]);
    const PixelPosition m2 = Project(ws->cameras[1], points[k]);
    ws->PutImagePoint(1, p, m1.x, m1.y);
    ws->PutImagePoint(2, p, m2.x, m2.y);
  }
  return ws;
}

TEST(PairOperationsTest, CountsCommonAndKnownPoints) {
  auto ws = std::make_unique<CalcWorkspace>();
  for (int p : {1, 2, 3, 5}) ws->PutImagePoint(1, p, 1, 1);
  for (int p : {2, 3, 4, 5, 6}) ws->PutImagePoint(2, p, 1, 1);
  ws->PutImagePoint(3, 7, 1, 1);
  for (int p : {3, 4, 7, 9}) SetWorldPoint(*ws, p, {1, 2, 3});
  EXPECT_EQ(CommonPointCount(*ws, 1, 2), 3);  // 2, 3, 5
  EXPECT_EQ(CommonPointCount(*ws, 2, 1), 3);
  EXPECT_EQ(CommonPointCount(*ws, 1, 3), 0);
  EXPECT_EQ(CommonPointCount(*ws, 2, 2), 5);
  EXPECT_EQ(KnownPointCount(*ws, 1), 1);  // 3
  EXPECT_EQ(KnownPointCount(*ws, 2), 2);  // 3, 4
  EXPECT_EQ(KnownPointCount(*ws, 3), 1);  // 7; 9 is marked nowhere
  for (int bad : {0, -1, 41}) {
    EXPECT_EQ(CommonPointCount(*ws, bad, 2), 0);
    EXPECT_EQ(CommonPointCount(*ws, 1, bad), 0);
    EXPECT_EQ(KnownPointCount(*ws, bad), 0);
    EXPECT_FALSE(PointsInFront(*ws, bad, 2));
    EXPECT_FALSE(PointsInFront(*ws, 1, bad));
    EXPECT_EQ(MaxPairResidual(*ws, 1, bad), 0.0);
    EXPECT_EQ(MaxPairResidual(*ws, bad, 2), 0.0);
  }
}

TEST(PairOperationsTest, KeepSpreadTakesOnePointPerCellBeforeASecondOne) {
  // A 20 x 20 grid over photograph b, finer than the 16 x 16 cells, so every cell holds one of
  // its points, and 600 more points crowded into the cell at its lower left corner, numbered
  // first: a share taken by point number would be almost all crowd.
  CommonMarks marks;
  auto add = [&marks](double x, double y) {
    marks.points.push_back(marks.Count() + 1);
    marks.xa.push_back(-x);
    marks.ya.push_back(-y);
    marks.xb.push_back(x);
    marks.yb.push_back(y);
  };
  for (int k = 0; k < 600; ++k) add(0.1 + 0.001 * k, 0.2);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) add(100.0 * i, 100.0 * j);
  ASSERT_EQ(marks.Count(), 1000);

  CommonMarks same = marks;
  same.KeepSpread(1000);
  EXPECT_EQ(same.points, marks.points);
  EXPECT_EQ(same.xb, marks.xb);

  marks.KeepSpread(kMostRelativePoints);
  ASSERT_EQ(marks.Count(), kMostRelativePoints);
  EXPECT_TRUE(std::is_sorted(marks.points.begin(), marks.points.end()));
  std::vector<int> perCell(16 * 16, 0);
  int crowd = 0;
  for (int k = 0; k < marks.Count(); ++k) {
    // Each kept point with its own marks.
    EXPECT_EQ(marks.xa[k], -marks.xb[k]);
    EXPECT_EQ(marks.ya[k], -marks.yb[k]);
    if (marks.points[k] <= 600) ++crowd;
    const int cx = std::min(15, static_cast<int>(marks.xb[k] / 1900.0 * 16));
    const int cy = std::min(15, static_cast<int>(marks.yb[k] / 1900.0 * 16));
    ++perCell[static_cast<std::size_t>(cy * 16 + cx)];
  }
  EXPECT_EQ(crowd, 1);  // the corner cell's lowest number is from the crowd
  for (int n : perCell) EXPECT_EQ(n, 1);
}

TEST(PairOperationsTest, PointsInFrontAndMaxPairResidualOfAStereoPair) {
  auto ws = StereoPair({{0.2, 0.1, 5}, {-0.3, 0.2, 6}, {0.5, -0.4, 4}});
  EXPECT_TRUE(PointsInFront(*ws, 1, 2));
  EXPECT_LT(MaxPairResidual(*ws, 1, 2), 1e-8);

  // A mark moved 3 pixels: the triangulated point no longer fits both marks.
  const std::size_t k = CalcWorkspace::ImageIndex(2, 2);
  ws->imageY[k] += 3;
  const double moved = MaxPairResidual(*ws, 1, 2);
  EXPECT_GT(moved, 0.5);
  EXPECT_LT(moved, 3.0);

  // Disparity of the wrong sign: the rays meet behind both cameras.
  auto behind = StereoPair({{0.2, 0.1, 5}, {0.1, 0.0, -5}});
  EXPECT_FALSE(PointsInFront(*behind, 1, 2));
  EXPECT_TRUE(PointsInFront(*behind, 1, 3)) << "no common points";
  EXPECT_EQ(MaxPairResidual(*behind, 1, 3), 0.0);
}

TEST(PairOperationsTest, MaxPairResidualOfAPointInAFocalPlaneIsTheLargeResidual) {
  // Camera 2's centre (1, 0, 2) seen from camera 1 at its epipole (820, 240): the point
  // triangulates exactly onto the centre, at depth 0 in camera 2.
  auto ws = std::make_unique<CalcWorkspace>();
  ws->PutCamera(1, AxisCamera());
  ws->PutCamera(2, AxisCamera(-1, 0, -2));
  ws->PutImagePoint(1, 1, 820, 240);
  ws->PutImagePoint(2, 1, 320, 240);
  const Point3 X = TriangulateTwoView(820, 240, ProjectionValues(ws->cameras[0]), 320, 240,
                                      ProjectionValues(ws->cameras[1]));
  ASSERT_EQ(ProjectHomogeneous(ProjectionValues(ws->cameras[1]), X).w, 0.0);
  EXPECT_EQ(MaxPairResidual(*ws, 1, 2), kRelativeFocalPlaneResidual);
  EXPECT_TRUE(PointsInFront(*ws, 1, 2)) << "depth 0 is not behind";
}

TEST(PairOperationsTest, TriangulatePairReplacesTheCommonPointsOnly) {
  auto ws = StereoPair({{0.2, 0.1, 5}, {-0.3, 0.2, 6}});
  ws->PutImagePoint(1, 3, 100, 100);  // seen once: keeps its value
  SetWorldPoint(*ws, 1, {9, 9, 9});
  SetWorldPoint(*ws, 3, {7, 7, 7});
  TriangulatePair(*ws, 1, 2);
  EXPECT_NEAR(ws->worldX[0], 0.2, 1e-9);
  EXPECT_NEAR(ws->worldZ[0], 5.0, 1e-9);
  EXPECT_NEAR(ws->worldY[1], 0.2, 1e-9);
  EXPECT_EQ(ws->worldX[2], 7.0);
  TriangulatePair(*ws, 1, 41);  // out of range: nothing
  EXPECT_NEAR(ws->worldX[0], 0.2, 1e-9);
}

}  // namespace
}  // namespace korvanel

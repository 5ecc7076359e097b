#include "solver/bundle_adjustment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/message_pump.h"
#include "framework/status_text.h"
#include "solver/bundle_scenes.h"
#include "solver/calc_progress.h"
#include "solver/calculation_pass.h"
#include "solver/parallel_for.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

// A scene put into a workspace the way Calculate does, with a pump the test can watch.
struct Workbench {
  explicit Workbench(const SceneOptions& options, const std::function<bool(int, int)>& marked = {})
      : scene(MakeScene(options)), ws(std::make_unique<CalcWorkspace>(&pump)) {
    PutScene(scene, *ws, false, marked);
  }
  // The truth as the starting orientation of the listed photographs (all by default).
  TruthOrientation Truth(std::vector<int> images = {}, double angleNoise = 0.0,
                         double shiftNoise = 0.0) const {
    TruthOrientation orient;
    orient.scene = &scene;
    orient.images = images.empty() ? FirstImages(scene.imageCount()) : images;
    orient.angleNoise = angleNoise;
    orient.shiftNoise = shiftNoise;
    return orient;
  }
  // A pass started from the perturbed truth; the orientation's call count stays readable, the
  // pass's summary is kept in `summary`.
  TruthOrientation Run(TruthOrientation orient) {
    auto shared = std::make_shared<TruthOrientation>(std::move(orient));
    summary = RunCalculationPass(*ws, [shared](CalcWorkspace& w) { (*shared)(w); });
    return *shared;
  }

  Scene scene;
  PassSummary summary;
  CallbackMessagePump pump;
  std::unique_ptr<CalcWorkspace> ws;
};

SceneOptions Options(int cameras, int points, double noise = 0.0) {
  SceneOptions options;
  options.cameraCount = cameras;
  options.pointCount = points;
  options.pixelNoise = noise;
  return options;
}

CalcFlags Flags(bool c, bool k1, bool k2, bool same) {
  CalcFlags flags;
  flags.calcFocalLength = c;
  flags.calcK1 = k1;
  flags.calcK2 = k2;
  flags.sameCamera = same;
  return flags;
}

std::vector<double> Packed(const BundleAdjustment& adjustment) {
  std::vector<double> x(static_cast<std::size_t>(adjustment.ParameterCount()));
  adjustment.Pack(x);
  return x;
}

// The straightforward Jacobian: point columns from four projections with the Matrix form of the
// camera model, every other column from a full evaluation at x_v + h.
struct ReferenceJacobian {
  std::vector<std::vector<double>> columns;  // [compressed column - 1][row - 1]
};

ReferenceJacobian FullEvaluationJacobian(BundleAdjustment& adjustment, CalcWorkspace& ws,
                                         std::vector<double> x) {
  const int e = adjustment.ResidualCount();
  const int pointParameters = 3 * adjustment.PointCount();
  const int width = adjustment.ParameterCount() - pointParameters + 3;
  auto step = [](double value) { return value * 1e-6 == 0.0 ? 1e-6 : value * 1e-6; };
  ReferenceJacobian ref;
  ref.columns.assign(static_cast<std::size_t>(width), std::vector<double>(e, 0.0));

  std::vector<double> r0(e), r1(e);
  EXPECT_TRUE(adjustment.Residuals(x, r0));
  int row = 0;
  for (int p = 1, point = 0; p <= ws.highestPoint; ++p) {
    if (!ws.IsWorldPointSet(p)) continue;
    const double* xyz = x.data() + 3 * point++;
    for (int i = 1; i <= ws.highestImage; ++i) {
      if (!ws.IsOriented(i) || !ws.IsMarked(i, p)) continue;
      const CameraRecord& camera = ws.cameras[i - 1];
      const PixelPosition q0 = ProjectPoint(camera, {xyz[0], xyz[1], xyz[2]});
      for (int a = 0; a < 3; ++a) {
        Point3 moved{xyz[0], xyz[1], xyz[2]};
        const double h = step(xyz[a]);
        (a == 0 ? moved.x : a == 1 ? moved.y : moved.z) += h;
        const PixelPosition q = ProjectPoint(camera, moved);
        ref.columns[a][row] = (q.x - q0.x) / h;
        ref.columns[a][row + 1] = (q.y - q0.y) / h;
      }
      row += 2;
    }
  }
  for (int v = pointParameters; v < adjustment.ParameterCount(); ++v) {
    const double h = step(x[v]);
    const double saved = x[v];
    x[v] = saved + h;
    EXPECT_TRUE(adjustment.Residuals(x, r1));
    x[v] = saved;
    for (int k = 0; k < e; ++k) ref.columns[v - pointParameters + 3][k] = (r1[k] - r0[k]) / h;
  }
  EXPECT_TRUE(adjustment.Residuals(x, r0));
  return ref;
}

TEST(BundleAdjustment, CountsParametersAndResidualsInTheirOrder) {
  // Point 12 is marked only in photograph 1 and point 11 not in photograph 2.
  Workbench s(Options(3, 12),
              [](int i, int p) { return p <= 10 || (p == 11 && i != 2) || i == 1; });
  s.Truth()(*s.ws);
  ASSERT_FALSE(s.ws->IsWorldPointSet(12));

  struct Case {
    CalcFlags flags;
    int intrinsicParameters;
  };
  for (const Case& c :
       {Case{Flags(false, false, false, true), 0}, Case{Flags(true, false, false, true), 1},
        Case{Flags(true, true, true, true), 3}, Case{Flags(true, true, false, false), 6}}) {
    s.ws->SetFlags(c.flags);
    BundleAdjustment adjustment(*s.ws);
    EXPECT_EQ(adjustment.PointCount(), 11);
    EXPECT_EQ(adjustment.OrientedCount(), 3);
    EXPECT_EQ(adjustment.ObservationCount(), 32);
    EXPECT_EQ(adjustment.ResidualCount(), 71);
    EXPECT_EQ(adjustment.ParameterCount(), 33 + 18 + c.intrinsicParameters);
    EXPECT_EQ(adjustment.ScaleImage(), 2);

    const std::vector<double> x = Packed(adjustment);
    EXPECT_EQ(x[30], s.scene.point(11).x);
    EXPECT_EQ(x[33 + 6 + 4], s.scene.camera(2).Y0);
    if (c.intrinsicParameters == 3) {
      EXPECT_EQ(x[51], 1000.0);  // c of camera 1
      EXPECT_EQ(x[52], 0.0);     // k1
    }
    if (c.intrinsicParameters == 6) {
      EXPECT_EQ(x[55], 1000.0);  // c of camera 3
    }
  }
}

TEST(BundleAdjustment, ResidualsArePointThenImageThenDatum) {
  Workbench s(Options(3, 12), [](int i, int p) { return p <= 10 || (p == 11 && i != 2); });
  s.Truth()(*s.ws);
  // Observation 32 of 32 is point 11 in photograph 3.
  s.ws->imageX[CalcWorkspace::ImageIndex(3, 11)] += 2.0;
  s.ws->running = true;
  BundleAdjustment adjustment(*s.ws);
  std::vector<double> x = Packed(adjustment);
  x[33] = 0.001;  // alpha of camera 1
  std::vector<double> r(adjustment.ResidualCount());
  ASSERT_TRUE(adjustment.Residuals(x, r));

  EXPECT_NEAR(r[62], -2.0, 1e-9);
  EXPECT_NEAR(r[63], 0.0, 1e-9);
  EXPECT_NEAR(r[64], 1000.0, 1e-9);                                 // alpha1 * 1e6
  for (int k = 65; k < 71; ++k) EXPECT_NEAR(r[k], 0.0, 1e-6) << k;  // baseline is 1
  // Unpacked into the workspace, k1 and k2 zero while not solved for.
  EXPECT_EQ(s.ws->cameras[0].alpha, 0.001);
  EXPECT_EQ(s.ws->cameras[2].k1, 0.0);
  EXPECT_EQ(s.ws->cameras[2].k2, 0.0);
}

TEST(BundleAdjustment, FastJacobianEqualsFullEvaluationsBitForBit) {
  struct Case {
    const char* name;
    CalcFlags flags;
    std::vector<int> oriented;
  };
  const std::vector<Case> cases = {
      {"fixed intrinsics", Flags(false, false, false, true), {1, 2, 3, 4}},
      {"shared c k1 k2", Flags(true, true, true, true), {1, 2, 3, 4}},
      {"c k2 per photograph", Flags(true, false, true, false), {1, 2, 3, 4}},
      {"photograph 2 unoriented", Flags(true, false, false, true), {1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneOptions options = Options(4, 9);
    options.k1 = 3e-8;
    // Not every point in every photograph, so that rows of a camera are not contiguous.
    Workbench s(options, [](int i, int p) { return (i + p) % 4 != 0; });
    s.Truth(c.oriented, 0.5, 0.02)(*s.ws);
    s.ws->SetFlags(c.flags);
    s.ws->running = true;
    BundleAdjustment adjustment(*s.ws);
    std::vector<double> x = Packed(adjustment);
    if (c.flags.calcK1) x[adjustment.ParameterCount() - 2] = 2e-8;

    const int pumpsBefore = s.pump.count();
    ASSERT_TRUE(adjustment.Jacobian(x));
    // One evaluation at x, one per camera or intrinsic parameter.
    EXPECT_EQ(s.pump.count() - pumpsBefore,
              1 + adjustment.ParameterCount() - 3 * adjustment.PointCount());

    const ReferenceJacobian ref = FullEvaluationJacobian(adjustment, *s.ws, x);
    const CompressedJacobian& jc = adjustment.jacobian();
    int mismatches = 0, nonZero = 0;
    for (std::size_t column = 0; column < ref.columns.size(); ++column)
      for (int k = 0; k < adjustment.ResidualCount(); ++k) {
        const double expected = ref.columns[column][k];
        const double got = jc.Get(k + 1, static_cast<int>(column) + 1);
        nonZero += expected != 0.0;
        if (!(got == expected)) {
          if (++mismatches <= 5)
            ADD_FAILURE() << "row " << k + 1 << " column " << column + 1 << ": " << got
                          << " != " << expected;
        }
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(nonZero, 9 * adjustment.ResidualCount() / 2);
  }
}

TEST(BundleAdjustment, FocalPlaneObservationHasConstantResidualAndNoDerivatives) {
  Workbench s(Options(3, 10));
  TruthOrientation orient = s.Truth();
  // Camera 1 sits at the origin with angles 0: its depth is Z.
  orient.then = [](CalcWorkspace& ws) { ws.worldZ[4] = 0.0; };
  orient(*s.ws);
  s.ws->running = true;
  BundleAdjustment adjustment(*s.ws);
  EXPECT_EQ(adjustment.ResidualCount(), 2 * 30 + 7);
  const std::vector<double> x = Packed(adjustment);
  std::vector<double> r(adjustment.ResidualCount());
  ASSERT_TRUE(adjustment.Residuals(x, r));
  // Point 5 in photograph 1 is observation 13.
  EXPECT_EQ(r[24], kFocalPlaneResidual);
  EXPECT_EQ(r[25], kFocalPlaneResidual);
  EXPECT_TRUE(std::isinf(adjustment.LargestResidual(r)) ||
              adjustment.LargestResidual(r) >= kFocalPlaneResidual);
  ASSERT_TRUE(adjustment.Jacobian(x));
  for (int row : {25, 26})
    for (double value : adjustment.jacobian().RowValues(row)) EXPECT_EQ(value, 0.0);
  EXPECT_NE(adjustment.jacobian().Get(27, 1), 0.0);  // point 5 in photograph 2 is fine

  // Gauss-Newton cannot move the point off the focal plane; damped steps, which must lower the
  // sum of squares, can, and reach the exact model.
  Workbench pass(Options(3, 10));
  TruthOrientation start = pass.Truth();
  start.then = orient.then;
  EXPECT_EQ(pass.Run(start).calls, 10);
  EXPECT_FALSE(pass.ws->running);
  ASSERT_TRUE(pass.summary.Damped());
  for (double error : ReprojectionErrors(*pass.ws)) EXPECT_LT(error, 1e-6);
}

TEST(BundleAdjustment, LargestResidualNeverSkipsNonFiniteValues) {
  Workbench s(Options(2, 8));
  s.Truth()(*s.ws);
  BundleAdjustment adjustment(*s.ws);
  std::vector<double> r(adjustment.ResidualCount(), 0.0);
  r[0] = 3.0;
  r[1] = 4.0;
  EXPECT_EQ(adjustment.LargestResidual(r), 5.0);
  for (int k : {1, 6, adjustment.ResidualCount() - 1}) {
    std::vector<double> bad = r;
    bad[k] = std::nan("");
    EXPECT_FALSE(adjustment.LargestResidual(bad) < 250.0) << k;
    bad[k] = -INFINITY;
    EXPECT_FALSE(adjustment.LargestResidual(bad) < 250.0) << k;
  }
}

TEST(BundleAdjustment, ExactDataGivesTheTruthInTheSolverFrame) {
  struct Case {
    int cameras, points;
  };
  for (const Case& c : {Case{2, 12}, Case{3, 20}, Case{8, 40}}) {
    SCOPED_TRACE(c.cameras);
    Workbench s(Options(c.cameras, c.points));
    const TruthOrientation orient = s.Run(s.Truth({}, 0.5, 0.02));
    const CalcWorkspace& ws = *s.ws;
    EXPECT_EQ(orient.calls, 1);
    EXPECT_FALSE(ws.running);
    EXPECT_EQ(s.summary.outcome, Outcome::kSucceeded);
    EXPECT_EQ(s.summary.attempts, 1);
    EXPECT_EQ(s.summary.path, ModelPath::kUsual);
    EXPECT_FALSE(s.summary.unconfirmed);
    EXPECT_EQ(s.summary.largestResidual, ws.largestResidual);
    EXPECT_LT(CameraError(ws, s.scene), 1e-6);
    EXPECT_LT(PointError(ws, s.scene), 1e-6);
    const CameraRecord& c1 = ws.cameras[0];
    const CameraRecord& c2 = ws.cameras[1];
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(c1.Value(j), 0.0, 1e-6);
    EXPECT_NEAR(std::hypot(c2.X0 - c1.X0, c2.Y0 - c1.Y0, c2.Z0 - c1.Z0), 1.0, 1e-6);
    for (double e : ReprojectionErrors(ws)) EXPECT_LT(e, 0.01);

    ASSERT_NE(ws.sigma0Squared, NOT_SET);
    // Exact marks leave nothing but rounding in the residuals.
    EXPECT_LT(ws.sigma0Squared, 1e-12);
    for (int p = 1; p <= c.points; ++p)
      for (double sigma : {ws.sigmaX[p - 1], ws.sigmaY[p - 1], ws.sigmaZ[p - 1]})
        EXPECT_TRUE(std::isfinite(sigma) && sigma >= 0.0) << p;
    for (int i = 1; i <= c.cameras; ++i) {
      const CameraRecord& sigmas = ws.cameraSigmas[i - 1];
      for (int j = 0; j < 6; ++j) EXPECT_TRUE(std::isfinite(sigmas.Value(j))) << i;
      EXPECT_EQ(sigmas.c, 0.0);
      EXPECT_EQ(sigmas.k1, 0.0);
      EXPECT_EQ(sigmas.k2, 0.0);
    }
  }
}

TEST(BundleAdjustment, NoisyMarksLeaveTheNoiseInTheResiduals) {
  const double noise = 0.5;
  Workbench s(Options(8, 100, noise));
  s.Run(s.Truth({}, 0.5, 0.02));
  const std::vector<double> errors = ReprojectionErrors(*s.ws);
  ASSERT_EQ(errors.size(), 800u);
  double sum = 0.0;
  for (double e : errors) sum += e * e;
  // Marks move uniformly within +-0.5 in x and y: variance 0.5^2 / 3 per coordinate. The fit
  // absorbs F - 7 of the 2 nObs degrees of freedom.
  const double variance = noise * noise / 3.0;
  const double observations = 2.0 * 800, unknowns = 3 * 100 + 6 * 8 - 7;
  const double expectedRms = std::sqrt(variance * (observations - unknowns) / observations);
  const double rms = std::sqrt(sum / observations);
  EXPECT_NEAR(rms, expectedRms, 0.05 * expectedRms);
  EXPECT_NEAR(s.ws->sigma0Squared, variance, 0.1 * variance);
  // The precisions describe the actual errors (camera 5 looks along the X axis, where alpha and
  // gamma nearly coincide: its sigmas are the largest).
  for (int i = 2; i <= 8; ++i)
    for (int j = 0; j < 6; ++j) {
      const double error = s.ws->cameras[i - 1].Value(j) - s.scene.camera(i).Value(j);
      EXPECT_LT(std::abs(error), 4.0 * s.ws->cameraSigmas[i - 1].Value(j)) << i << " " << j;
    }
  for (int p = 1; p <= 100; ++p)
    EXPECT_LT(std::abs(s.ws->worldZ[p - 1] - s.scene.point(p).z), 4.0 * s.ws->sigmaZ[p - 1]) << p;
}

TEST(BundleAdjustment, FreeIntrinsicsAreRecoveredFromExactData) {
  struct Case {
    const char* name;
    CalcFlags flags;
    double k1;
  };
  for (const Case& c : {Case{"shared c", Flags(true, false, false, true), 0.0},
                        Case{"c per photograph", Flags(true, false, false, false), 0.0},
                        Case{"shared c and k1", Flags(true, true, false, true), 4e-8}}) {
    SCOPED_TRACE(c.name);
    SceneOptions options = Options(4, 30);
    options.k1 = c.k1;
    Workbench s(options);
    for (int i = 1; i <= 4; ++i) s.ws->PutFocalLengthPixels(i, 1000.0 + 30.0 * i);
    s.ws->SetFlags(c.flags);
    EXPECT_EQ(s.Run(s.Truth({}, 0.2, 0.01)).calls, 1);
    for (int i = 1; i <= 4; ++i) {
      const CameraRecord& camera = s.ws->cameras[i - 1];
      ASSERT_TRUE(camera.IsSolved());
      EXPECT_NEAR(camera.c, 1000.0, 1e-6);
      EXPECT_NEAR(camera.k1, c.k1, 1e-14);
      EXPECT_EQ(camera.k2, 0.0);
      const CameraRecord& sigmas = s.ws->cameraSigmas[i - 1];
      EXPECT_TRUE(std::isfinite(sigmas.c) && sigmas.c > 0.0);
      EXPECT_EQ(sigmas.k1 > 0.0, c.flags.calcK1);
    }
    EXPECT_LT(CameraError(*s.ws, s.scene), 1e-6);
  }
}

// The mirror image of the model through the optical axis of camera 1 fits exactly with -c.
void MirrorWithNegativeFocalLength(CalcWorkspace& ws) {
  for (int i = 1; i <= ws.highestImage; ++i) {
    CameraRecord& camera = ws.cameras[i - 1];
    camera.alpha = -camera.alpha;
    camera.beta = -camera.beta;
    camera.X0 = -camera.X0;
    camera.Y0 = -camera.Y0;
    camera.c = -1000.0;
  }
  for (int p = 1; p <= ws.highestPoint; ++p) {
    if (ws.worldX[p - 1] == NOT_SET) continue;
    ws.worldX[p - 1] = -ws.worldX[p - 1];
    ws.worldY[p - 1] = -ws.worldY[p - 1];
  }
}

// Every Gauss-Newton attempt fails. The damped adjustment then tries their starts and the
// incremental orientation's: a model found by only one of them is kept but marked unconfirmed;
// where none is found, nothing is left solved.
TEST(BundleAdjustment, FailedAttemptsLeaveNothingSolvedOrAnUnconfirmedModel) {
  struct Case {
    const char* name;
    bool calcFocalLength;
    std::function<void(CalcWorkspace&)> start;
    int attempts;
    bool damped;  // the damped adjustment finds a model
  };
  auto turned = [](CalcWorkspace& ws) { ws.cameras[1].beta += 90.0; };
  const std::vector<Case> cases = {
      {"far off, fixed c", false, turned, 10, true},
      {"far off, free c", true, turned, 1, true},
      {"exact fit with c < 0, fixed c", false, MirrorWithNegativeFocalLength, 10, false},
      {"exact fit with c < 0, free c", true, MirrorWithNegativeFocalLength, 1, false},
      {"a point at NaN", false, [](CalcWorkspace& ws) { ws.worldY[3] = std::nan(""); }, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbench s(Options(3, 15));
    s.ws->SetFlags(Flags(c.calcFocalLength, false, false, true));
    TruthOrientation orient = s.Truth();
    orient.then = c.start;
    EXPECT_EQ(s.Run(orient).calls, c.attempts);
    EXPECT_EQ(s.summary.attempts, c.attempts);
    EXPECT_EQ(s.summary.outcome, c.damped ? Outcome::kSucceeded : Outcome::kFailed);
    // Every attempt started from the same orientation: nothing confirms the model.
    EXPECT_EQ(s.summary.unconfirmed, c.damped);
    if (c.damped) {
      EXPECT_NE(s.summary.path, ModelPath::kUsual);
      EXPECT_NE(s.summary.path, ModelPath::kNone);
      // The summary's largest residual is the kept model's, not that of the last attempt.
      BundleAdjustment adjustment(*s.ws);
      std::vector<double> r(adjustment.ResidualCount());
      s.ws->running = true;
      ASSERT_TRUE(adjustment.Residuals(Packed(adjustment), r));
      s.ws->running = false;
      EXPECT_NEAR(s.summary.largestResidual, adjustment.LargestResidual(r), 1e-9);
    } else {
      EXPECT_EQ(s.summary.path, ModelPath::kNone);
      EXPECT_EQ(s.summary.largestResidual, NOT_SET);
    }
    EXPECT_FALSE(s.ws->running);
    EXPECT_EQ(NothingSolved(*s.ws), !c.damped);
    EXPECT_EQ(s.summary.Damped(), c.damped);
    if (!c.damped) {
      EXPECT_EQ(s.ws->sigma0Squared, NOT_SET);
    }
  }

  // The mirrored start really is an exact fit: only the sign of c fails it.
  Workbench s(Options(3, 15));
  TruthOrientation orient = s.Truth();
  orient.then = MirrorWithNegativeFocalLength;
  orient(*s.ws);
  s.ws->running = true;
  BundleAdjustment adjustment(*s.ws);
  std::vector<double> r(adjustment.ResidualCount());
  ASSERT_TRUE(adjustment.Residuals(Packed(adjustment), r));
  EXPECT_LT(adjustment.LargestResidual(r), 1e-6);
  EXPECT_FALSE(adjustment.FocalLengthsPositive());
}

// Starts too far for Gauss-Newton (largest residual above 2500 pixels, or a step into
// divergence): damped steps from them end in minima of their own, the incremental orientation's
// start in the optimum that Gauss-Newton reaches from near the truth, and the lowest wins.
TEST(BundleAdjustment, FromFarStartsTheBetterModelWins) {
  constexpr double kFarAngles = 90.0;  // degrees
  constexpr double kFarShifts = 1.0;
  Workbench near(Options(5, 30, 0.5));
  near.Run(near.Truth({}, 0.2, 0.005));
  ASSERT_TRUE(near.ws->IsOriented(5));
  ASSERT_FALSE(near.summary.Damped());

  Workbench far(Options(5, 30, 0.5));
  const TruthOrientation orient = far.Run(far.Truth({}, kFarAngles, kFarShifts));
  EXPECT_EQ(orient.calls, 10);  // every Gauss-Newton attempt failed
  ASSERT_TRUE(far.ws->IsOriented(5));
  EXPECT_TRUE(far.summary.Damped());
  // The same cameras, whatever angles describe their rotations.
  for (int i = 2; i <= 5; ++i) {
    const CameraRecord& a = far.ws->cameras[i - 1];
    const CameraRecord& b = near.ws->cameras[i - 1];
    const Rotation33 ra = RotationValues(a.alpha, a.beta, a.gamma);
    const Rotation33 rb = RotationValues(b.alpha, b.beta, b.gamma);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(ra.m[k], rb.m[k], 1e-7) << i;
    EXPECT_NEAR(a.X0, b.X0, 1e-7) << i;
    EXPECT_NEAR(a.Y0, b.Y0, 1e-7) << i;
    EXPECT_NEAR(a.Z0, b.Z0, 1e-7) << i;
  }
  EXPECT_NEAR(far.ws->sumOfSquares, near.ws->sumOfSquares, 1e-9 * near.ws->sumOfSquares);
  EXPECT_NE(far.ws->sigma0Squared, NOT_SET);
}

TEST(BundleAdjustment, PassWithoutRedundancyFails) {
  // Two photographs: F - 7 = 6 + 3 n - 1 unknowns against 4 n observations.
  struct Case {
    int points;
    bool solved;
  };
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    SCOPED_TRACE(c.points);
    Workbench s(Options(2, c.points));
    s.Truth()(*s.ws);
    EXPECT_EQ(BundleAdjustment(*s.ws).IsRedundant(), c.solved);
    const TruthOrientation orient = s.Run(s.Truth({}, 0.1, 0.002));
    EXPECT_EQ(s.summary.outcome, c.solved ? Outcome::kSucceeded : Outcome::kHopeless);
    EXPECT_EQ(s.ws->IsOriented(1), c.solved);
    EXPECT_EQ(NothingSolved(*s.ws), !c.solved);
    // Counting again would find the same: no second attempt.
    if (!c.solved) {
      EXPECT_EQ(orient.calls, 1);
    }
  }
}

TEST(BundleAdjustment, UnconnectedPhotographTakesNoPartAndScaleUsesTheNextOne) {
  // Photographs 1, 3 and 4 share points 1 .. 24; photograph 2 marks only 25 .. 30.
  Workbench s(Options(4, 30), [](int i, int p) { return (i == 2) == (p > 24); });
  const TruthOrientation orient = s.Run(s.Truth({1, 3, 4}, 0.3, 0.01));
  const CalcWorkspace& ws = *s.ws;
  ASSERT_TRUE(ws.IsOriented(1));
  EXPECT_FALSE(ws.IsOriented(2));
  for (int p = 25; p <= 30; ++p) EXPECT_FALSE(ws.IsWorldPointSet(p)) << p;
  for (double e : ReprojectionErrors(ws)) EXPECT_LT(e, 0.01);
  EXPECT_EQ(ReprojectionErrors(ws).size(), 24u * 3);
  // The datum now holds photograph 3 one unit from photograph 1.
  const CameraRecord& c3 = ws.cameras[2];
  EXPECT_NEAR(std::hypot(c3.X0, c3.Y0, c3.Z0), 1.0, 1e-6);
  const double scale =
      1.0 / std::hypot(s.scene.camera(3).X0, s.scene.camera(3).Y0, s.scene.camera(3).Z0);
  const Point3& truth = s.scene.point(7);
  EXPECT_NEAR(ws.worldX[6], truth.x * scale, 1e-6);
  EXPECT_NEAR(ws.worldZ[6], truth.z * scale, 1e-6);
  EXPECT_EQ(orient.calls, 1);
}

TEST(BundleAdjustment, EveryIterationCostsTheSameEvaluations) {
  Workbench s(Options(3, 20));
  s.Run(s.Truth({}, 0.5, 0.02));
  ASSERT_TRUE(s.ws->IsOriented(1));
  // Start, k iterations of (residuals + Jacobian: 1 + 18 columns), final, precision, and the
  // one evaluation of the depth-reversed model, which starts too far off to be adjusted.
  const int perIteration = 2 + 18;
  EXPECT_EQ((s.pump.count() - 4) % perIteration, 0) << s.pump.count();
  EXPECT_GE((s.pump.count() - 4) / perIteration, 2);
}

// The evaluations, the Jacobian, the normal equations and the precisions share their work
// among threads: the whole pass gives the same bits on one thread as on several. Enough marks
// and points for several pieces of each, and a free focal length for a block every row stores.
TEST(BundleAdjustment, ThreadCountChangesNoBitOfThePass) {
  auto run = [](int threads) {
    const ScopedKernelThreads pool(threads);
    auto s = std::make_unique<Workbench>(Options(10, 500, 0.5), RandomVisibility(0.7));
    // A wrong mark, for the search for suspect marks.
    const int image = s->ws->IsMarked(3, 17) ? 3 : 4;
    s->ws->PutImagePoint(image, 17, MarkX(*s->ws, image, 17) + 25.0,
                         MarkY(*s->ws, image, 17) - 20.0);
    s->ws->SetFlags(Flags(true, false, false, true));
    s->Run(s->Truth({}, 0.3, 0.02));
    return s;
  };
  const std::unique_ptr<Workbench> one = run(1);
  ASSERT_TRUE(one->ws->IsOriented(1));
  ASSERT_GT(one->ws->observationCount, 3000);
  ASSERT_FALSE(one->ws->suspectMarks.empty());
  EXPECT_EQ(one->ws->suspectMarks[0].point, 17);
  for (int threads : {2, 5}) {
    SCOPED_TRACE(threads);
    const std::unique_ptr<Workbench> several = run(threads);
    EXPECT_EQ(WorkspaceDifference(*several->ws, *one->ws), "");
    EXPECT_EQ(several->ws->sumOfSquares, one->ws->sumOfSquares);
    EXPECT_EQ(several->pump.count(), one->pump.count());
    const std::vector<SuspectMark>&a = several->ws->suspectMarks, &b = one->ws->suspectMarks;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t m = 0; m < a.size(); ++m) {
      EXPECT_EQ(a[m].point, b[m].point);
      EXPECT_EQ(a[m].image, b[m].image);
      EXPECT_EQ(a[m].rmsAfter, b[m].rmsAfter);
    }
  }
}

// An evaluation reuses the residuals of the one before it only at the same x.
TEST(BundleAdjustment, EvaluationAfterOneElsewhereIsItsOwn) {
  Workbench s(Options(4, 30, 0.5));
  s.Run(s.Truth({}, 0.2, 0.01));
  ASSERT_TRUE(s.ws->IsOriented(1));
  s.ws->running = true;
  BundleAdjustment fresh(*s.ws), reused(*s.ws);
  const std::vector<double> x = Packed(fresh);
  std::vector<double> elsewhere = x;
  for (double& v : elsewhere) v *= 1.001;
  std::vector<double> r(static_cast<std::size_t>(fresh.ResidualCount()));
  ASSERT_TRUE(fresh.Jacobian(x));
  for (const std::vector<double>* before : {&std::as_const(elsewhere), &x}) {
    ASSERT_TRUE(reused.Residuals(*before, r));
    ASSERT_TRUE(reused.Jacobian(x));
    for (int k = 1; k <= fresh.ResidualCount(); ++k) {
      const std::span<const double> a = fresh.jacobian().RowValues(k);
      const std::span<const double> b = reused.jacobian().RowValues(k);
      ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "row " << k;
    }
  }
  // The residuals elsewhere, after the Jacobian at x, against a first evaluation there.
  BundleAdjustment first(*s.ws);
  std::vector<double> own(r.size()), atX(r.size());
  ASSERT_TRUE(first.Residuals(elsewhere, own));
  ASSERT_TRUE(first.Residuals(x, atX));
  ASSERT_NE(own, atX);
  ASSERT_TRUE(reused.Residuals(elsewhere, r));
  EXPECT_EQ(r, own);
}

TEST(BundleAdjustment, StopReturnsWithinOneEvaluation) {
  for (int stopAt : {1, 2, 3, 20, 21, 22, 45}) {
    SCOPED_TRACE(stopAt);
    Workbench s(Options(3, 20));
    RecordingStatusText status;
    s.ws->SetStatusText(&status);
    s.pump.SetCallback([&] {
      if (s.pump.count() != stopAt) return;
      s.ws->running = false;
      status.SetStatusText("Calculation interrupted");
    });
    s.Run(s.Truth({}, 0.5, 0.02));
    EXPECT_EQ(s.pump.count(), stopAt);
    EXPECT_EQ(s.summary.outcome, Outcome::kStopped);
    EXPECT_EQ(status.last(), "Calculation interrupted");
    EXPECT_FALSE(s.ws->running);
    EXPECT_EQ(s.ws->sigma0Squared, NOT_SET);
  }

  // Stopped inside the orientation: the adjustment does not start.
  Workbench s(Options(3, 20));
  TruthOrientation orient = s.Truth();
  orient.then = [](CalcWorkspace& ws) { ws.running = false; };
  EXPECT_EQ(s.Run(orient).calls, 1);
  EXPECT_EQ(s.summary.outcome, Outcome::kStopped);
  EXPECT_EQ(s.summary.attempts, 0);
  EXPECT_EQ(s.pump.count(), 0);
  EXPECT_TRUE(s.ws->IsOriented(2));
}

TEST(BundleAdjustment, ProgressTextAlternatesEveryTenEvaluations) {
  Workbench s(Options(2, 8));
  s.Truth()(*s.ws);
  s.ws->running = true;
  BundleAdjustment adjustment(*s.ws);
  const std::vector<double> x = Packed(adjustment);
  std::vector<double> r(adjustment.ResidualCount());
  RecordingStatusText status;
  s.ws->SetStatusText(&status);
  for (int k = 1; k <= 21; ++k) ASSERT_TRUE(adjustment.Residuals(x, r));
  EXPECT_EQ(status.texts(),
            (std::vector<std::string>{"Calculating", "Calculating...", "Calculating"}));

  // A Stop met in the pump writes nothing and shows no progress, not even where a fresh count
  // would.
  s.ws->progress() = CalcProgress();
  s.ws->SetStatusText(&status);
  s.pump.SetCallback([&] { s.ws->running = false; });
  s.ws->worldX[0] = 123.0;
  EXPECT_FALSE(adjustment.Residuals(x, r));
  EXPECT_EQ(s.ws->worldX[0], 123.0);
  EXPECT_EQ(status.texts().size(), 3u);
}

// The whole pass with the real initial orientation.
TEST(RunCalculation, SolvesExactScenesFromScratch) {
  struct Case {
    int cameras, points;
  };
  for (const Case& c : {Case{2, 12}, Case{3, 20}, Case{8, 40}}) {
    SCOPED_TRACE(c.cameras);
    Workbench s(Options(c.cameras, c.points));
    RunCalculation(*s.ws);
    const CalcWorkspace& ws = *s.ws;
    EXPECT_FALSE(ws.running);
    for (int i = 1; i <= c.cameras; ++i) EXPECT_TRUE(ws.IsOriented(i)) << i;
    EXPECT_LT(CameraError(ws, s.scene), 1e-6);
    EXPECT_LT(PointError(ws, s.scene), 1e-6);
    for (double e : ReprojectionErrors(ws)) EXPECT_LT(e, 0.01);
    EXPECT_TRUE(std::isfinite(ws.sigma0Squared));
  }
}

TEST(RunCalculation, PhotographSharingNothingStaysUnoriented) {
  // Photographs 1 and 2 share points 1 .. 15, photograph 3 marks 16 .. 25 on its own.
  Workbench s(Options(3, 25), [](int i, int p) { return (i == 3) == (p > 15); });
  RunCalculation(*s.ws);
  const CalcWorkspace& ws = *s.ws;
  EXPECT_TRUE(ws.IsOriented(1));
  EXPECT_TRUE(ws.IsOriented(2));
  EXPECT_FALSE(ws.IsOriented(3));
  for (int p = 1; p <= 25; ++p) EXPECT_EQ(ws.IsWorldPointSet(p), p <= 15) << p;
  EXPECT_LT(CameraError(ws, s.scene), 1e-6);
  EXPECT_FALSE(ws.running);
}

}  // namespace
}  // namespace korvanel

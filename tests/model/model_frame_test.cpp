#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "doc_fixture.h"
#include "solver/camera_model.h"
#include "solver/orientation_fallback.h"
#include "support/camera_at_origin.h"

namespace korvanel {
namespace {

class ModelFrameTest : public test::DocTest {
 protected:
  void World(int point, double x, double y, double z) {
    doc.SetWorldPoint(point, x, y, z, 0.0, 0.0, 0.0);
  }
  void ExpectModel(int point, double x, double y, double z) {
    const WorldPoint& w = doc.worldPoints[point - 1];
    double mx = w.x, my = w.y, mz = w.z;
    doc.ToModelFrame(mx, my, mz);
    EXPECT_NEAR(mx, x, 1e-12) << "point " << point;
    EXPECT_NEAR(my, y, 1e-12) << "point " << point;
    EXPECT_NEAR(mz, z, 1e-12) << "point " << point;
  }
};

TEST_F(ModelFrameTest, StartsAsTheMirrorInZShiftedByOne) {
  double x = 2, y = 3, z = 4;
  doc.ToModelFrame(x, y, z);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 4.0);
  EXPECT_EQ(z, -3.0);
  doc.ComputeModelFrame();  // no axes: unchanged
  x = 2, y = 3, z = 4;
  doc.ToModelFrame(x, y, z);
  EXPECT_EQ(x, 3.0);
}

TEST_F(ModelFrameTest, OriginAndTwoAxesPlaceTheModel) {
  World(7, 1, 1, 1);
  World(9, 3, 1, 1);
  World(12, 1, 2, 1);
  World(20, 5, 5, 5);
  doc.AddLine(7, 9);   // 1: X
  doc.AddLine(12, 7);  // 2: Y, origin at its second end
  doc.AddLine(7, 20);  // 3: Z, ignored since X and Y are there
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  doc.ComputeModelFrame();
  ExpectModel(7, 0, 0, 0);
  ExpectModel(9, 2, 0, 0);
  ExpectModel(12, 0, 1, 0);

  const Matrix before = doc.modelFrame.rotation;
  doc.SetZAxisLine(3);
  doc.ComputeModelFrame();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(doc.modelFrame.rotation.Get(i, j), before.Get(i, j));
}

TEST_F(ModelFrameTest, XAndZAxesWithoutYUseTheZAxis) {
  World(1, 0, 0, 0);
  World(2, 0, 0, 3);  // solver z becomes model x
  World(3, 0, 2, 0);  // solver y stays model z... after the turn about y
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  doc.SetXAxisLine(1);
  doc.SetZAxisLine(2);
  doc.ComputeModelFrame();
  ExpectModel(1, 0, 0, 0);
  ExpectModel(2, 3, 0, 0);
  ExpectModel(3, 0, 0, 2);
}

// Axis lines as drawn on a real object are never quite at right angles. The frame is built from
// them, not fitted: the origin is exactly (0, 0, 0), the first axis line (in the order X, Y, Z)
// lies on its axis and the second in the plane of the two axes, its far end on the positive side.
// So a model made in those coordinates, turned and moved anyhow by the solver, comes back as it
// was, the point off the plane included (the frame is right-handed).
TEST_F(ModelFrameTest, NonPerpendicularAxisLinesGiveAnExactFrame) {
  struct Case {
    const char* what;
    int first, second;  // axes 0, 1, 2 for X, Y, Z
    int origin;         // the chosen origin point; 0: the point the lines share
    // Model coordinates of points 1 ..: 1 is the origin, the lines run from point `from` to
    // points 2 and 3, 4 is anywhere.
    int from;
    double model[6][3];
  };
  const Case cases[] = {
      {"X and Y at 83 degrees", 0, 1, 0, 1, {{0, 0, 0}, {7, 0, 0}, {0.6, 5, 0}, {2, 3, 4}}},
      {"X and Y at 104 degrees", 0, 1, 0, 1, {{0, 0, 0}, {7, 0, 0}, {-1.2, 5, 0}, {2, 3, -4}}},
      {"X and Z", 0, 2, 0, 1, {{0, 0, 0}, {7, 0, 0}, {0.8, 0, 5}, {2, 3, 4}}},
      {"Y and Z", 1, 2, 0, 1, {{0, 0, 0}, {0, 7, 0}, {0, -0.9, 5}, {2, 3, 4}}},
      // A chosen origin away from the lines, which then only give the directions.
      {"X and Y from point 5, origin 1",
       0,
       1,
       1,
       5,
       {{0, 0, 0}, {10, 1, 2}, {3.6, 6, 2}, {2, 3, 4}, {3, 1, 2}}},
  };
  // The solver's frame: the model turned, moved far off and mirrored in z.
  const Matrix turn = RotationMatrix(30.0, -50.0, 120.0);
  const double shift[3] = {40.0, -25.0, 60.0};
  const double size = 10.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKorvanelDoc d(services.Get());
    const int points = c.from == 1 ? 4 : 5;
    d.highestPointNumber = points;
    for (int p = 1; p <= points; ++p) {
      double solver[3];
      for (int i = 0; i < 3; ++i) {
        solver[i] = shift[i];
        for (int k = 0; k < 3; ++k) solver[i] += turn.Get(i + 1, k + 1) * c.model[p - 1][k];
      }
      d.SetWorldPoint(p, solver[0], solver[1], -solver[2], 0.0, 0.0, 0.0);
    }
    d.AddLine(c.from, 2);
    d.AddLine(3, c.from);  // drawn towards the origin: the axis still runs to point 3
    const auto setAxis = [&](int axis, int line) {
      axis == 0 ? d.SetXAxisLine(line) : axis == 1 ? d.SetYAxisLine(line) : d.SetZAxisLine(line);
    };
    setAxis(c.first, 1);
    setAxis(c.second, 2);
    if (c.origin != 0) d.SetOriginPoint(c.origin);
    d.ComputeModelFrame();
    for (int p = 1; p <= points; ++p) {
      const WorldPoint& w = d.worldPoints[p - 1];
      double m[3] = {w.x, w.y, w.z};
      d.ToModelFrame(m[0], m[1], m[2]);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i], c.model[p - 1][i], 1e-9 * size) << "point " << p << " axis " << i;
    }
  }
}

// Lines of no length or along one direction give no frame; the last one stays.
TEST_F(ModelFrameTest, AxisLinesThatGiveNoDirectionLeaveTheFrame) {
  World(1, 0, 0, 0);
  World(2, 2, 0, 0);
  World(3, 0, 1, 0);
  World(4, -3, 0, 0);  // on the X line's direction, behind the origin
  World(5, 0, 0, 0);   // where the origin is
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  doc.AddLine(1, 4);
  doc.AddLine(1, 5);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  doc.ComputeModelFrame();
  ExpectModel(3, 0, 1, 0);
  for (const auto& [x, y] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{4, 2}, std::pair{1, 4}}) {
    doc.SetXAxisLine(x);
    doc.SetYAxisLine(y);
    doc.ComputeModelFrame();
    ExpectModel(2, 2, 0, 0);
    ExpectModel(3, 0, 1, 0);
  }
}

TEST_F(ModelFrameTest, AxesWithoutACommonPointOrBadNumbersLeaveTheFrame) {
  World(1, 0, 0, 0);
  World(2, 1, 0, 0);
  World(3, 0, 1, 0);
  World(4, 0, 2, 0);
  doc.AddLine(1, 2);
  doc.AddLine(3, 4);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  doc.SetZAxisLine(7);  // no such line: not stored
  EXPECT_EQ(doc.zAxisLine, 0);
  doc.ComputeModelFrame();
  ExpectModel(1, 1, 1, 1);

  doc.SetOriginPoint(9);  // above the highest point number: not stored
  EXPECT_EQ(doc.originPoint, 0);
}

TEST_F(ModelFrameTest, ProjectFormsReadTheProjectsCameras) {
  doc.imageCount = 2;
  CameraRecord camera = test::CameraAtOrigin(640, 480, 1000.0);
  doc.cameras[0] = camera;
  camera.X0 = -1.0;  // the second photograph to the right and behind the first
  camera.Z0 = 2.0;
  doc.cameras[1] = camera;
  doc.SetPoint(1, 1, 420.0, 140.0);
  World(1, 1, 1, 10);

  double x = -1, y = -1;
  doc.ProjectPoint(1, 1, x, y);
  EXPECT_NEAR(x, 420.0, 1e-9);
  EXPECT_NEAR(y, 140.0, 1e-9);
  x = y = -1;
  doc.ProjectPoint(3, 1, x, y);  // no photograph 3
  doc.ProjectPoint(1, 2, x, y);  // above the highest point number
  EXPECT_EQ(x, -1.0);

  // The match of the mark lies on its epipolar line in the other photograph.
  double slope = -1, intercept = -1;
  doc.EpipolarLine(1, 1, 2, slope, intercept);
  double x2 = 0, y2 = 0;
  doc.ProjectPoint(2, 1, x2, y2);
  ASSERT_TRUE(std::isfinite(slope));
  EXPECT_NEAR(slope * x2 + intercept, y2, 1e-9);
  doc.EpipolarLine(1, 2, 2, slope, intercept);
  EXPECT_EQ(slope, NOT_SET);
  EXPECT_EQ(intercept, NOT_SET);
  doc.cameras[1].Clear();
  slope = intercept = 0;
  doc.EpipolarLine(1, 1, 2, slope, intercept);
  EXPECT_EQ(slope, NOT_SET);
  slope = -1;
  doc.EpipolarLine(1, 1, 3, slope, intercept);
  EXPECT_EQ(slope, -1.0);
}

// Photographs of a right-handed world, as a real camera takes them: camera x right, y down, z
// forward, u = W/2 + f Xc/Zc, v = H/2 + f Yc/Zc. The camera model's y runs the other way, so the
// solver reproduces these marks only with the world mirrored; the model frame must mirror it
// back. With the axes along the world's, every model coordinate is the world's own.
TEST_F(ModelFrameTest, TheModelOfARightHandedWorldIsThatWorld) {
  const double world[][3] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {1, 2, 5}, {3, 1, -2}};
  // Real cameras: rotation about the vertical by `turn` degrees, then the centre.
  struct Pose {
    double turn;
    double centre[3];
  };
  const Pose poses[] = {{0.0, {2.0, 1.5, -12.0}}, {20.0, {-3.0, 0.5, -11.0}}};
  doc.imageCount = 2;
  for (int i = 0; i < 2; ++i) {
    const double a = poses[i].turn * M_PI / 180.0;
    // World to camera: Xc = Rw (P - C); turning about world y.
    const double rw[3][3] = {
        {std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
    // The same photograph in the camera model: y negated on both sides, Rs = S Rw S, ts = S tw,
    // for the world point S P.
    Rotation33 rs;
    double ts[3];
    const double sign[3] = {1, -1, 1};
    for (int r = 0; r < 3; ++r) {
      double tw = 0.0;
      for (int k = 0; k < 3; ++k) {
        rs.m[r * 3 + k] = sign[r] * rw[r][k] * sign[k];
        tw -= rw[r][k] * poses[i].centre[k];
      }
      ts[r] = sign[r] * tw;
    }
    const std::array<double, 3> angles = AnglesOfRotation(rs);
    CameraRecord camera;
    camera.alpha = angles[0];
    camera.beta = angles[1];
    camera.gamma = angles[2];
    camera.X0 = ts[0];
    camera.Y0 = ts[1];
    camera.Z0 = ts[2];
    camera.c = 1000.0;
    camera.k1 = camera.k2 = 0.0;
    camera.imageWidth = 640;
    camera.imageHeight = 480;
    doc.cameras[i] = camera;
    for (int p = 1; p <= 5; ++p) {
      const double* P = world[p - 1];
      double xc[3];
      for (int r = 0; r < 3; ++r) {
        xc[r] = 0.0;
        for (int k = 0; k < 3; ++k) xc[r] += rw[r][k] * (P[k] - poses[i].centre[k]);
      }
      doc.SetPoint(i + 1, p, 320.0 + 1000.0 * xc[0] / xc[2], 240.0 + 1000.0 * xc[1] / xc[2]);
    }
  }
  for (int p = 1; p <= 5; ++p) World(p, world[p - 1][0], -world[p - 1][1], world[p - 1][2]);
  // The mirrored world is a model of these photographs.
  for (int i = 1; i <= 2; ++i)
    for (int p = 1; p <= 5; ++p) {
      double x = 0, y = 0, mx = 0, my = 0;
      doc.ProjectPoint(i, p, x, y);
      doc.GetPoint(i, p, mx, my);
      ASSERT_NEAR(x, mx, 1e-9) << "photograph " << i << " point " << p;
      ASSERT_NEAR(y, my, 1e-9) << "photograph " << i << " point " << p;
    }

  doc.AddLine(1, 2);
  doc.AddLine(3, 1);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  doc.ComputeModelFrame();
  for (int p = 1; p <= 5; ++p) ExpectModel(p, world[p - 1][0], world[p - 1][1], world[p - 1][2]);
}

// A chosen origin point is the origin; the axis lines, wherever they lie, give the directions.
TEST_F(ModelFrameTest, AChosenOriginPointIsTheOrigin) {
  World(1, 0, 0, 0);
  World(2, 2, 0, 0);
  World(3, 0, 1, 0);
  World(5, -1, -1, 1);
  World(6, 1, -1, 1);  // 5 -> 6 runs along solver x
  doc.highestPointNumber = 6;
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  doc.AddLine(6, 5);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  doc.ComputeModelFrame();
  ExpectModel(1, 0, 0, 0);
  ExpectModel(5, -1, -1, -1);

  doc.SetModifiedFlag(false);
  doc.SetOriginPoint(5);
  EXPECT_TRUE(doc.IsModified());
  doc.ComputeModelFrame();
  ExpectModel(5, 0, 0, 0);
  ExpectModel(1, 1, 1, 1);
  // An axis runs from its end nearer the origin: line 3, drawn from 6 to 5, points to 6.
  doc.SetXAxisLine(3);
  doc.ComputeModelFrame();
  ExpectModel(6, 2, 0, 0);

  // Without a world point the chosen origin plays no part.
  doc.worldPoints[4] = WorldPoint{};
  doc.SetXAxisLine(1);
  doc.ComputeModelFrame();
  ExpectModel(1, 0, 0, 0);
}

}  // namespace
}  // namespace korvanel

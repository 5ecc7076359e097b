/*
 * Checks the camera mathematics: rotation, projection with radial distortion, viewing rays,
 * two-view triangulation and epipolar lines. The Reference functions build each result from
 * general Matrix operations, and the plain-value forms must reproduce them to the last bit. Other
 * tests use hand-computed pixels, or send the points of a synthetic scene through a projection and
 * back. The last test checks that scene itself, since the round trips rest on its points lying in
 * front of the cameras.
 */
#include "solver/camera_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "solver/scene_fixture.h"
#include "support/camera_at_origin.h"
#include "support/matrices.h"

namespace korvanel {
namespace {

using test::Column;
using test::MakeMatrix;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// With no rotation or translation and c = 1000, a point (X, Y, Z) lands at 320 + 1000 X / Z, 240 -
// 1000 Y / Z before distortion, which is how the expected pixels below are worked out.
CameraRecord AxisCamera(double k1 = 0.0, double k2 = 0.0) {
  CameraRecord camera = test::CameraAtOrigin(640.0, 480.0, 1000.0);
  camera.k1 = k1;
  camera.k2 = k2;
  return camera;
}

// Stricter than ==: it tells 0.0 from -0.0, and accepts two NaNs when their bits agree.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The documented algorithms written with Matrix operations, as the slow reference for the
// allocation-free forms.
Matrix ReferenceRotation(double alpha, double beta, double gamma) {
  // The factor is 3.14159265359 / 180, not the closest double to pi / 180. A more exact pi here
  // would change the last bits and break the bitwise comparison.
  const double a = alpha * 0.017453292519944444;
  const double b = beta * 0.017453292519944444;
  const double g = gamma * 0.017453292519944444;
  const Matrix rx =
      MakeMatrix(3, 3, {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)});
  const Matrix ry =
      MakeMatrix(3, 3, {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)});
  const Matrix rz =
      MakeMatrix(3, 3, {std::cos(g), -std::sin(g), 0, std::sin(g), std::cos(g), 0, 0, 0, 1});
  // The grouping matters: rx * (ry * rz) is the same rotation in exact arithmetic but may round
  // differently.
  return (rx * ry) * rz;
}

Matrix ReferenceProjection(const CameraRecord& camera) {
  Matrix rt(3, 4);
  rt.SetBlock(1, 1, ReferenceRotation(camera.alpha, camera.beta, camera.gamma));
  rt.SetBlock(1, 4, Column(camera.X0, camera.Y0, camera.Z0));
  // The negative second diagonal element turns camera Y, which points up, into image y, which
  // grows downwards. The last row (0, 0, 1) leaves the third homogeneous coordinate equal to the
  // depth.
  const Matrix k = MakeMatrix(
      3, 3,
      {camera.c, 0, camera.imageWidth * 0.5, 0, -camera.c, camera.imageHeight * 0.5, 0, 0, 1});
  return k * rt;
}

PixelPosition ReferenceProjectPoint(const CameraRecord& camera, const Point3& world) {
  const Matrix h = ReferenceProjection(camera) * MakeMatrix(4, 1, {world.x, world.y, world.z, 1.0});
  // Distortion acts on the offset from the image centre, so the centre is taken off here and added
  // back after scaling.
  const double u = h.Get(1, 1) / h.Get(3, 1) - camera.imageWidth / 2;
  const double v = h.Get(2, 1) / h.Get(3, 1) - camera.imageHeight / 2;
  const double r2 = u * u + v * v;
  // At 100 pixels from the centre r2 is 10000, so k1 = 1e-6 gives a factor of 1.01. The order of
  // the operations is part of what the bitwise test compares.
  const double d = r2 * (camera.k1 + camera.k2 * r2) + 1;
  return {u * d + camera.imageWidth / 2, v * d + camera.imageHeight / 2};
}

// Solves for the point whose projections come closest, in the linear equations, to both marks. A
// mark x = (p1 X + p14) / (p3 X + p34) becomes (p1 - x p3) X = x p34 - p14, and likewise for y
// with row 2, so two marks give four equations for three unknowns.
Matrix ReferenceTriangulate(double x1, double y1, const Matrix& p1, double x2, double y2,
                            const Matrix& p2) {
  Matrix a(4, 3), b(4, 1);
  const struct {
    const Matrix* p;
    int row;
    double m;
  } rows[] = {{&p1, 1, x1}, {&p1, 2, y1}, {&p2, 1, x2}, {&p2, 2, y2}};
  for (int r = 1; r <= 4; ++r) {
    const Matrix& p = *rows[r - 1].p;
    a.SetBlock(r, 1, p.Block(rows[r - 1].row, 1, 1, 3) - rows[r - 1].m * p.Block(3, 1, 1, 3));
    b.Set(r, 1, rows[r - 1].m * p.Get(3, 4) - p.Get(rows[r - 1].row, 4));
  }
  // Least squares through the normal equations. This needs rays that are not parallel, as
  // otherwise the 3 x 3 matrix has no inverse.
  return (a.Transpose() * a).Inverse() * (a.Transpose() * b);
}

// Each draw is a statement of its own, which fixes their order; moving one changes every camera
// that follows from the same seed.
CameraRecord RandomCamera(test::SeededRandom& random) {
  CameraRecord camera;
  camera.alpha = random.Symmetric(180.0);
  camera.beta = random.Symmetric(180.0);
  camera.gamma = random.Symmetric(180.0);
  camera.X0 = random.Symmetric(3.0);
  camera.Y0 = random.Symmetric(3.0);
  camera.Z0 = 5.0 + random.Symmetric(3.0);
  camera.c = 500.0 + 1000.0 * random.Next();
  camera.k1 = random.Symmetric(1e-6);
  camera.k2 = random.Symmetric(1e-12);
  camera.imageWidth = 640.0;
  camera.imageHeight = 480.0;
  return camera;
}

TEST(ProjectPoint, AxisAlignedCameraMapsKnownPoints) {
  // Second case: 1000 * 1 / 10 = 100 pixels, so x is 320 + 100 and y is 240 - 100. Third case:
  // offsets of -100 and 25 pixels give 220 and 215.
  const struct {
    Point3 world;
    PixelPosition pixel;
  } cases[] = {
      {{0, 0, 10}, {320, 240}},
      {{1, 1, 10}, {420, 140}},  // image y runs against camera Y
      {{-2, 0.5, 20}, {220, 215}},
  };
  const CameraRecord camera = AxisCamera();
  for (const auto& c : cases) {
    const PixelPosition p = ProjectPoint(camera, c.world);
    EXPECT_DOUBLE_EQ(p.x, c.pixel.x) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_DOUBLE_EQ(p.y, c.pixel.y) << c.world.x << "," << c.world.y << "," << c.world.z;
  }
}

// In the case (0.6, 0.8, 10) the offset is (60, -80), so r is 100 and the factor 1.01 gives (60.6,
// -80.8). Both coordinates scale by the same factor, which keeps the direction from the centre.
TEST(ProjectPoint, DistortionMovesRadiallyFromTheImageCentre) {
  const struct {
    double k1, k2;
    Point3 world;  // undistorted offset from the centre: 1000 x, -1000 y over depth 10
    PixelPosition pixel;
  } cases[] = {
      {1e-6, 0, {1, 0, 10}, {421, 240}},  // 100 px right moves to 101
      {1e-6, 0, {0, -1, 10}, {320, 341}},
      {-1e-6, 0, {1, 0, 10}, {419, 240}},
      {0, 1e-10, {1, 0, 10}, {421, 240}},  // r^4 term: 1e4 * 1e-10 * 1e4
      {1e-6, 0, {0.6, 0.8, 10}, {320 + 60.6, 240 - 80.8}},
      {1e-6, 1e-10, {0, 0, 10}, {320, 240}},  // the centre never moves
  };
  for (const auto& c : cases) {
    const PixelPosition p = ProjectPoint(AxisCamera(c.k1, c.k2), c.world);
    EXPECT_NEAR(p.x, c.pixel.x, 1e-9) << "k1 " << c.k1 << " k2 " << c.k2;
    EXPECT_NEAR(p.y, c.pixel.y, 1e-9) << "k1 " << c.k1 << " k2 " << c.k2;
  }
}

TEST(ProjectPoint, DepthIsTheCameraZ) {
  test::SeededRandom random(7);
  for (int trial = 0; trial < 20; ++trial) {
    const CameraRecord camera = RandomCamera(random);
    const Point3 world{random.Symmetric(5), random.Symmetric(5), random.Symmetric(5)};
    const Matrix r = RotationMatrix(camera.alpha, camera.beta, camera.gamma);
    // X0, Y0, Z0 are added after the rotation, so they are a translation in the camera's axes and
    // not the camera's position in the world.
    const Matrix xc =
        r * Column(world.x, world.y, world.z) + Column(camera.X0, camera.Y0, camera.Z0);
    const ProjectedPosition q = ProjectPointWithDepth(PrepareProjection(camera), world);
    EXPECT_NEAR(q.w, xc.Get(3, 1), 1e-12);
    EXPECT_NEAR(ProjectHomogeneous(ProjectionValues(camera), world).w, xc.Get(3, 1), 1e-12);
  }
}

// Dividing by a zero depth does not by itself give NaN. For (-3, 1, 0) with k1 = 0 and k2 = -1e-10
// the formula in ReferenceProjectPoint ends in an infinity, yet NaN is required in both
// coordinates here too.
TEST(ProjectPoint, FocalPlaneAndNonFiniteInputGiveNaN) {
  const struct {
    double k1, k2;
    Point3 world;
  } focalPlane[] = {
      {0, 0, {1, 2, 0}},     {0, 0, {0, 0, 0}},       {1e-6, 0, {1, 2, 0}},
      {0, 1e-10, {0, 0, 0}}, {0, -1e-10, {-3, 1, 0}}, {-1e-6, 1e-10, {0, 5, 0}},
  };
  for (const auto& c : focalPlane) {
    const ProjectedPosition q =
        ProjectPointWithDepth(PrepareProjection(AxisCamera(c.k1, c.k2)), c.world);
    EXPECT_EQ(q.w, 0.0);
    EXPECT_TRUE(std::isnan(q.x)) << c.world.x << "," << c.world.y << " k1 " << c.k1;
    EXPECT_TRUE(std::isnan(q.y)) << c.world.x << "," << c.world.y << " k1 " << c.k1;
  }

  const PixelPosition fromNaNPoint = ProjectPoint(AxisCamera(), {kNaN, 0, 10});
  EXPECT_TRUE(std::isnan(fromNaNPoint.x));
  CameraRecord nanCamera = AxisCamera();
  nanCamera.beta = kNaN;
  const PixelPosition fromNaNCamera = ProjectPoint(nanCamera, {0, 0, 10});
  EXPECT_TRUE(std::isnan(fromNaNCamera.x));
  EXPECT_TRUE(std::isnan(fromNaNCamera.y));
}

// The single turns fix the sign of each angle, and the double turns fix the order of
// multiplication, which a single turn cannot show.
TEST(RotationMatrix, QuarterTurnsComposeAsRxRyRz) {
  const struct {
    double alpha, beta, gamma;
    std::initializer_list<double> expected;
  } cases[] = {
      {90, 0, 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
      {0, 90, 0, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {0, 0, 90, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {90, 90, 0, {0, 0, 1, 1, 0, 0, 0, 1, 0}},  // Ry Rx would be [[0,1,0],[0,0,-1],[-1,0,0]]
      {0, 90, 90, {0, 0, 1, 1, 0, 0, 0, 1, 0}},  // Rz Ry would be [[0,-1,0],[0,0,1],[-1,0,0]]
  };
  for (const auto& c : cases) {
    const Matrix r = RotationMatrix(c.alpha, c.beta, c.gamma);
    const Matrix expected = MakeMatrix(3, 3, c.expected);
    // With the rounded pi, the cosine of 90 degrees is about -1e-13 instead of 0, so the tolerance
    // must stay above that.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(r.Get(i, j), expected.Get(i, j), 1e-12)
            << c.alpha << "," << c.beta << "," << c.gamma << " (" << i << "," << j << ")";
  }
  // The world Y axis becomes the camera's viewing direction.
  const Matrix y = RotationMatrix(90, 0, 0) * Column(0, 1, 0);
  EXPECT_NEAR(y.Get(1, 1), 0.0, 1e-12);
  EXPECT_NEAR(y.Get(2, 1), 0.0, 1e-12);
  EXPECT_NEAR(y.Get(3, 1), 1.0, 1e-12);
}

TEST(RotationMatrix, TakesPiAsTheRoundedConstant) {
  // sin(180 degrees) is sin(3.14159265359) = -2.068e-13, not the 1.2e-16 of the exact pi.
  EXPECT_NEAR(RotationMatrix(180, 0, 0).Get(3, 2), -2.0682310711021444e-13, 1e-18);
  EXPECT_EQ(kDegreesToRadians, 0.017453292519944444);
}

// This holds only while both forms do the same operations in the same order. Regrouping a sum, or
// fusing a multiply and an add in just one of them, can change the last bit.
TEST(CameraModel, AllocationFreeFormsMatchTheMatrixAlgorithmsBitForBit) {
  test::SeededRandom random(99);
  for (int trial = 0; trial < 50; ++trial) {
    const CameraRecord camera = RandomCamera(random);
    const CameraRecord other = RandomCamera(random);

    const Matrix rotation = ReferenceRotation(camera.alpha, camera.beta, camera.gamma);
    const Rotation33 plainRotation = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const Matrix p = ReferenceProjection(camera);
    const Projection34 plainP = ProjectionValues(camera);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j)
        EXPECT_TRUE(SameBits(plainRotation.Get(i, j), rotation.Get(i, j)));
      for (int j = 1; j <= 4; ++j) EXPECT_TRUE(SameBits(plainP.Get(i, j), p.Get(i, j)));
    }

    const Point3 world{random.Symmetric(2), random.Symmetric(2), random.Symmetric(2)};
    const PixelPosition expected = ReferenceProjectPoint(camera, world);
    const PixelPosition actual = ProjectPoint(PrepareProjection(camera), world);
    EXPECT_TRUE(SameBits(actual.x, expected.x));
    EXPECT_TRUE(SameBits(actual.y, expected.y));

    // These marks are random and belong to no common point, so the two rays generally miss each
    // other. The test compares the arithmetic, not the accuracy of the position.
    const double x1 = 640 * random.Next(), y1 = 480 * random.Next();
    const double x2 = 640 * random.Next(), y2 = 480 * random.Next();
    const Matrix p2 = ReferenceProjection(other);
    const Matrix triangulated = ReferenceTriangulate(x1, y1, p, x2, y2, p2);
    const Point3 plainTriangulated =
        TriangulateTwoView(x1, y1, plainP, x2, y2, ProjectionValues(other));
    EXPECT_TRUE(SameBits(plainTriangulated.x, triangulated.Get(1, 1)));
    EXPECT_TRUE(SameBits(plainTriangulated.y, triangulated.Get(2, 1)));
    EXPECT_TRUE(SameBits(plainTriangulated.z, triangulated.Get(3, 1)));

    const Matrix mInverse = p.Block(1, 1, 3, 3).Inverse();
    const Matrix p4 = p.Block(1, 4, 3, 1);
    // The centre is the point that projects to zero: with P = [M | p4], M X + p4 = 0 gives X =
    // -M^-1 p4.
    const Matrix centre = mInverse * (-1.0 * p4);
    // Solving M X + p4 = (x, y, 1) instead gives the point on the mark's ray at depth one.
    const Matrix onRay = mInverse * (Column(x1, y1, 1.0) - p4);
    const ViewingRays rays(plainP);
    const Point3 plainOnRay = rays.PointAtDepthOne(x1, y1);
    const Point3 direction = rays.Direction(x1, y1);
    EXPECT_TRUE(SameBits(rays.Centre().x, centre.Get(1, 1)));
    EXPECT_TRUE(SameBits(rays.Centre().y, centre.Get(2, 1)));
    EXPECT_TRUE(SameBits(rays.Centre().z, centre.Get(3, 1)));
    EXPECT_TRUE(SameBits(plainOnRay.x, onRay.Get(1, 1)));
    EXPECT_TRUE(SameBits(plainOnRay.y, onRay.Get(2, 1)));
    EXPECT_TRUE(SameBits(plainOnRay.z, onRay.Get(3, 1)));
    // The direction is the point at depth one minus the centre. It is not scaled to unit length,
    // so a step of t along it from the centre reaches depth t.
    EXPECT_TRUE(SameBits(direction.x, onRay.Get(1, 1) - centre.Get(1, 1)));
    EXPECT_TRUE(SameBits(direction.z, onRay.Get(3, 1) - centre.Get(3, 1)));
  }
}

TEST(CameraModel, CentreAndViewingRaysInvertTheProjection) {
  const Scene scene = MakeScene({.cameraCount = 4, .pointCount = 10});
  for (int i = 1; i <= scene.imageCount(); ++i) {
    const CameraRecord& camera = scene.camera(i);
    const Matrix p = ProjectionMatrix(camera);
    const Matrix r = RotationMatrix(camera.alpha, camera.beta, camera.gamma);
    // The centre is where R X + t = 0, so X = -R^T t, because the inverse of a rotation is its
    // transpose. This gives a second way to the centre, without inverting the projection.
    const Matrix centre = -1.0 * (r.Transpose() * Column(camera.X0, camera.Y0, camera.Z0));
    const Point3 o = ProjectionCentre(p);
    EXPECT_NEAR(o.x, centre.Get(1, 1), 1e-12) << "camera " << i;
    EXPECT_NEAR(o.y, centre.Get(2, 1), 1e-12) << "camera " << i;
    EXPECT_NEAR(o.z, centre.Get(3, 1), 1e-12) << "camera " << i;

    for (int n = 1; n <= scene.pointCount(); ++n) {
      const PixelPosition m = scene.mark(i, n);
      const Point3 q = ViewingRayPoint(p, m.x, m.y);
      // The point lies at depth one, so the homogeneous x and y are already pixels and need no
      // division by w.
      const HomogeneousPoint back = ProjectHomogeneous(ToProjection34(p), q);
      EXPECT_NEAR(back.x, m.x, 1e-9);
      EXPECT_NEAR(back.y, m.y, 1e-9);
      EXPECT_NEAR(back.w, 1.0, 1e-12);
      // The world point lies on the ray: (X - O) is parallel to the direction.
      const Point3 d = ViewingRayDirection(p, m.x, m.y);
      const Point3& w = scene.point(n);
      const Matrix cross = Cross(Column(d.x, d.y, d.z), Column(w.x - o.x, w.y - o.y, w.z - o.z));
      // The length of the cross product grows with the sine of the angle between the two vectors,
      // so zero means parallel.
      EXPECT_NEAR(cross.ColumnNorm(), 0.0, 1e-9) << "camera " << i << " point " << n;
    }
  }
}

TEST(TriangulateTwoView, RecoversPointsFromTheirExactProjections) {
  const Scene scene = MakeScene({.cameraCount = 3, .pointCount = 25});
  const int pairs[][2] = {{1, 2}, {1, 3}, {2, 3}, {3, 1}};
  for (const auto& pair : pairs) {
    const Matrix p1 = ProjectionMatrix(scene.camera(pair[0]));
    const Matrix p2 = ProjectionMatrix(scene.camera(pair[1]));
    for (int n = 1; n <= scene.pointCount(); ++n) {
      const PixelPosition m1 = scene.mark(pair[0], n), m2 = scene.mark(pair[1], n);
      // The projection matrix carries no k1 or k2, so the points come back this closely only from
      // marks without distortion.
      const Point3 x = TriangulateTwoView(m1.x, m1.y, p1, m2.x, m2.y, p2);
      EXPECT_NEAR(x.x, scene.point(n).x, 1e-9) << pair[0] << "-" << pair[1] << " point " << n;
      EXPECT_NEAR(x.y, scene.point(n).y, 1e-9) << pair[0] << "-" << pair[1] << " point " << n;
      EXPECT_NEAR(x.z, scene.point(n).z, 1e-9) << pair[0] << "-" << pair[1] << " point " << n;
    }
  }
}

TEST(EpipolarLine, PassesThroughTheTrueMatch) {
  const Scene scene = MakeScene({.cameraCount = 3, .pointCount = 15});
  // Pair {1, 2} is taken both ways round, since the line is drawn in the second photograph for a
  // mark in the first.
  const int pairs[][2] = {{1, 2}, {2, 1}, {1, 3}, {3, 2}};
  for (const auto& pair : pairs) {
    for (int n = 1; n <= scene.pointCount(); ++n) {
      const PixelPosition source = scene.mark(pair[0], n);
      const PixelPosition match = scene.mark(pair[1], n);
      const ImageLine line =
          EpipolarLine(scene.camera(pair[0]), source.x, source.y, scene.camera(pair[1]));
      EXPECT_NEAR(line.slope * match.x + line.intercept, match.y, 1e-6)
          << pair[0] << "->" << pair[1] << " point " << n;
    }
  }
}

TEST(EpipolarLine, NeedsTwoDistinctOrientedCameras) {
  const Scene scene = MakeScene({.cameraCount = 2, .pointCount = 1});
  CameraRecord unoriented = scene.camera(2);
  // One unset angle is enough to make the whole camera unoriented.
  unoriented.alpha = NOT_SET;
  const CameraRecord& a = scene.camera(1);
  const struct {
    const char* what;
    const CameraRecord& source;
    const CameraRecord& target;
  } cases[] = {
      {"unoriented source", unoriented, a},
      {"unoriented target", a, unoriented},
      {"both unoriented", unoriented, unoriented},
      {"same photograph", a, a},
  };
  for (const auto& c : cases) {
    const ImageLine line = EpipolarLine(c.source, 100, 100, c.target);
    EXPECT_EQ(line.slope, NOT_SET) << c.what;
    EXPECT_EQ(line.intercept, NOT_SET) << c.what;
  }

  // A baseline along camera Y puts the epipole at infinity: a vertical line, not finite.
  CameraRecord below = AxisCamera();
  // The second centre is then (0, 1, 0). The ray of mark (400, 300) has X / Z = 0.08, and moving
  // along Y leaves that unchanged, so its image is the line x = 400, which slope and intercept
  // cannot express.
  below.Y0 = -1.0;
  const ImageLine vertical = EpipolarLine(AxisCamera(), 400, 300, below);
  EXPECT_FALSE(std::isfinite(vertical.slope) && std::isfinite(vertical.intercept));
}

TEST(CameraModel, FocalLengthInPixelsCountsTheWidthAs35Millimetres) {
  EXPECT_NEAR(FocalLengthInPixels(640, 50.0), 914.2857142857143, 1e-9);
  // Exact equality pins the rounded factor for 1 / 35 and the order of the products; dividing by
  // 35 could differ in the last bit. A 35 mm lens gives a focal length equal to the width in
  // pixels.
  EXPECT_EQ(FocalLengthInPixels(640, 50.0), 640.0 * 50.0 * 0.02857142857142857);
  EXPECT_NEAR(FocalLengthInPixels(3000, 35.0), 3000.0, 1e-9);
}

TEST(SceneFixture, CamerasSeeEveryPointInsideThePhotograph) {
  const Scene scene = MakeScene({.cameraCount = 6, .pointCount = 40});
  EXPECT_EQ(scene.camera(1).alpha, 0.0);
  EXPECT_EQ(scene.camera(1).X0, 0.0);
  EXPECT_EQ(scene.camera(1).Z0, 0.0);
  const CameraRecord& c2 = scene.camera(2);
  // Camera 1 has no translation, and a rotation keeps lengths, so the length of camera 2's
  // translation is the distance between the two centres: the baseline is the unit of the scene.
  EXPECT_NEAR(std::sqrt(c2.X0 * c2.X0 + c2.Y0 * c2.Y0 + c2.Z0 * c2.Z0), 1.0, 1e-12);
  for (int i = 1; i <= scene.imageCount(); ++i) {
    const CameraProjection projection = PrepareProjection(scene.camera(i));
    for (int n = 1; n <= scene.pointCount(); ++n) {
      const ProjectedPosition q = ProjectPointWithDepth(projection, scene.point(n));
      // The depth needs its own check: a point behind the camera can still project to a pixel
      // inside the picture.
      EXPECT_GT(q.w, 0.0);
      EXPECT_GT(q.x, 0.0);
      EXPECT_LT(q.x, 640.0);
      EXPECT_GT(q.y, 0.0);
      EXPECT_LT(q.y, 480.0);
    }
  }
}

}  // namespace
}  // namespace korvanel

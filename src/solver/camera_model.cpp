/*
 * Turns a camera's angles, translation and principal distance into a 3x4 projection, and uses such
 * projections in both directions. RotationValues feeds ProjectionValues; its matrix serves
 * PrepareProjection for the distorted mapping to pixels, and EpipolarLine, which goes back through
 * ViewingRays without the lens terms. The Matrix overloads convert and delegate to the fixed-array
 * forms, so the arithmetic exists once. No state is shared between calls.
 */
#include "solver/camera_model.h"

#include <cmath>

namespace korvanel {

Matrix ToMatrix(const Rotation33& r) {
  Matrix m(3, 3);
  for (int k = 0; k < 9; ++k) m.data()[k] = r.m[k];
  return m;
}

Matrix ToMatrix(const Projection34& p) {
  Matrix m(3, 4);
  for (int k = 0; k < 12; ++k) m.data()[k] = p.m[k];
  return m;
}

Projection34 ToProjection34(const Matrix& p) {
  Projection34 out;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) out.m[(i - 1) * 4 + (j - 1)] = p.Get(i, j);
  return out;
}

Rotation33 RotationValues(double alpha, double beta, double gamma) {
  const double a = alpha * kDegreesToRadians;
  const double b = beta * kDegreesToRadians;
  const double g = gamma * kDegreesToRadians;
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cg = std::cos(g), sg = std::sin(g);
  const double rx[9] = {1.0, 0.0, 0.0, 0.0, ca, -sa, 0.0, sa, ca};
  const double ry[9] = {cb, 0.0, sb, 0.0, 1.0, 0.0, -sb, 0.0, cb};
  const double rz[9] = {cg, -sg, 0.0, sg, cg, 0.0, 0.0, 0.0, 1.0};
  double rxy[9];
  Multiply33(rx, ry, rxy);
  Rotation33 r;
  Multiply33(rxy, rz, r.m);
  return r;
}

Matrix RotationMatrix(double alpha, double beta, double gamma) {
  return ToMatrix(RotationValues(alpha, beta, gamma));
}

std::array<double, 3> AnglesOfRotation(const Rotation33& r) {
  // R = Rx(alpha) Ry(beta) Rz(gamma):
  //   [ cb cg              -cb sg              sb     ]
  //   [ ca sg + sa sb cg    ca cg - sa sb sg   -sa cb ]
  //   [ sa sg - ca sb cg    sa cg + ca sb sg    ca cb ]
  const double cb = std::hypot(r.m[0], r.m[1]);
  // cb is a hypot and so never negative, which keeps beta within -90..90. Unlike asin, atan2 also
  // stays accurate close to the ends.
  const double beta = std::atan2(r.m[2], cb);
  double alpha = 0.0;
  double gamma = 0.0;
  // Near beta = +-90 the four elements used here shrink to rounding noise. The shortened pi makes
  // cos(90 degrees) about -1e-13 rather than 0, and the threshold must stay above that.
  if (cb > 1e-12) {
    alpha = std::atan2(-r.m[5], r.m[8]);
    gamma = std::atan2(-r.m[1], r.m[0]);
  } else {
    // Row 2 is (sin(alpha + gamma), cos(alpha + gamma), 0) at beta = 90 and
    // (sin(gamma - alpha), cos(gamma - alpha), 0) at beta = -90.
    const double turn = std::atan2(r.m[3], r.m[4]);
    // With gamma fixed at 0, turn is alpha at beta = 90 and -alpha at -90. Angles (30, 90, 20)
    // come back as (50, 90, 0), and (30, -90, 20) as (10, -90, 0): the same rotations.
    alpha = r.m[2] > 0.0 ? turn : -turn;
  }
  return {alpha / kDegreesToRadians, beta / kDegreesToRadians, gamma / kDegreesToRadians};
}

Projection34 ProjectionValues(const CameraRecord& camera) {
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  const double rt[12] = {r.m[0], r.m[1], r.m[2], camera.X0,  //
                         r.m[3], r.m[4], r.m[5], camera.Y0,  //
                         r.m[6], r.m[7], r.m[8], camera.Z0};
  // With c = 800 and a 640 x 480 picture, the camera-space point (1, 1, 10) gives (4000, 1600,
  // 10), hence pixel (400, 160): above the centre row 240, because of -c.
  const double k[9] = {camera.c, 0.0,       camera.imageWidth * 0.5,   //
                       0.0,      -camera.c, camera.imageHeight * 0.5,  //
                       0.0,      0.0,       1.0};
  Projection34 p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int l = 0; l < 3; ++l) sum += k[i * 3 + l] * rt[l * 4 + j];
      p.m[i * 4 + j] = sum;
    }
  }
  return p;
}

Matrix ProjectionMatrix(const CameraRecord& camera) {
  return ToMatrix(ProjectionValues(camera));
}

CameraProjection PrepareProjection(const CameraRecord& camera) {
  // These halves match the principal point in K, so ProjectPointWithDepth subtracts exactly that
  // offset before measuring the radius.
  return {ProjectionValues(camera), camera.imageWidth / 2, camera.imageHeight / 2, camera.k1,
          camera.k2};
}

PixelPosition ProjectPoint(const CameraRecord& camera, const Point3& world) {
  return ProjectPoint(PrepareProjection(camera), world);
}

Point3 TriangulateTwoView(double x1, double y1, const Projection34& p1, double x2, double y2,
                          const Projection34& p2) {
  // Rows r of A and elements of b: P(row, 1..3) - m P(3, 1..3) and m P(3, 4) - P(row, 4), with m
  // the marked coordinate belonging to that row of P.
  double a[4][3];
  double b[4];
  // Comes from (row of P)·X = m (row 3 of P)·X with the constants moved right. Each residual is
  // therefore the pixel error times the depth, not the pixel error itself.
  auto fill = [&](int r, const Projection34& p, int row, double m) {
    for (int j = 1; j <= 3; ++j) a[r][j - 1] = p.Get(row, j) - m * p.Get(3, j);
    b[r] = m * p.Get(3, 4) - p.Get(row, 4);
  };
  fill(0, p1, 1, x1);
  fill(1, p1, 2, y1);
  fill(2, p2, 1, x2);
  fill(3, p2, 2, y2);

  double ata[9];
  double atb[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k][i] * a[k][j];
      ata[i * 3 + j] = sum;
    }
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += a[k][i] * b[k];
    atb[i] = sum;
  }
  double inverse[9];
  // Parallel or coinciding rays leave the four equations without a unique solution, and AᵀA is
  // then singular.
  GaussJordanInverse<3>(ata, inverse);
  return Multiply33(inverse, atb[0], atb[1], atb[2]);
}

Point3 TriangulateTwoView(double x1, double y1, const Matrix& p1, double x2, double y2,
                          const Matrix& p2) {
  return TriangulateTwoView(x1, y1, ToProjection34(p1), x2, y2, ToProjection34(p2));
}

ViewingRays::ViewingRays(const Projection34& p) {
  const double m[9] = {p.m[0], p.m[1], p.m[2], p.m[4], p.m[5], p.m[6], p.m[8], p.m[9], p.m[10]};
  GaussJordanInverse<3>(m, mInverse_);
  p4_[0] = p.m[3];
  p4_[1] = p.m[7];
  p4_[2] = p.m[11];
  // The centre solves M O + p4 = 0, the one point that P maps to (0, 0, 0).
  centre_ = Multiply33(mInverse_, -p4_[0], -p4_[1], -p4_[2]);
}

Point3 ProjectionCentre(const Matrix& p) {
  return ViewingRays(p).Centre();
}

// Each call inverts M again; for many positions in one photograph, keep a ViewingRays object.
Point3 ViewingRayPoint(const Matrix& p, double x, double y) {
  return ViewingRays(p).PointAtDepthOne(x, y);
}

Point3 ViewingRayDirection(const Matrix& p, double x, double y) {
  return ViewingRays(p).Direction(x, y);
}

ImageLine EpipolarLine(const CameraRecord& source, double x, double y, const CameraRecord& target) {
  if (!source.IsSolved() || !target.IsSolved()) return kNoEpipolarLine;
  bool same = true;
  // A camera maps its own centre to (0, 0, 0) up to rounding, so the divisions below would yield
  // NaN or noise. The comparison is exact, and a NaN field makes records count as different.
  for (int k = 0; k < CameraRecord::kValueCount; ++k)
    same = same && source.Value(k) == target.Value(k);
  if (same) return kNoEpipolarLine;

  const ViewingRays rays(ProjectionValues(source));
  const Projection34 p2 = ProjectionValues(target);
  const HomogeneousPoint e = ProjectHomogeneous(p2, rays.Centre());
  // Any second point of the ray would do, since the line is drawn through the images of two of its
  // points.
  const HomogeneousPoint q = ProjectHomogeneous(p2, rays.PointAtDepthOne(x, y));
  const double ex = e.x / e.w;
  const double ey = e.y / e.w;
  const double slope = (q.y / q.w - ey) / (q.x / q.w - ex);
  // With e at (100, 80) and q at (300, 180), the slope is 0.5 and the intercept 80 - 100 * 0.5 =
  // 30.
  return {slope, ey - ex * slope};
}

// Only the width counts: 50 mm gives about 685.7 at width 480.
double FocalLengthInPixels(int imageWidth, double millimetres) {
  return static_cast<double>(imageWidth) * millimetres * kFocalPixelsPerMillimetreWidth;
}

}  // namespace korvanel

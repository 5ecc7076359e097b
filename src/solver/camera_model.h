// Camera model: how a CameraRecord maps world points to photograph pixels and back.
//
//   Xc = R X + t            R = (Rx(alpha) Ry(beta)) Rz(gamma), t = (X0, Y0, Z0)
//   P  = K [R | t]          K = [[c, 0, W/2], [0, -c, H/2], [0, 0, 1]], W x H the image size
//   (x, y, w) = P (X, 1)    w = Zc, the depth in front of the camera (it looks along +Zc)
//   u = x/w - W/2, v = y/w - H/2, r2 = u^2 + v^2, d = r2 (k1 + k2 r2) + 1
//   pixel = (u d + W/2, v d + H/2)     distortion is applied world -> image
//
// Image x grows with +Xc, image y with -Yc (rows run downward); the principal point is the
// centre of the photograph. The projection centre is -R^T t, not (X0, Y0, Z0).
//
// The operations come in two forms with identical numbers: a `Matrix` form, and a plain form on
// fixed-size arrays that never allocates, for the solver's inner loops (build a
// CameraProjection or Projection34 once per camera per evaluation, then project many points).
// The plain forms evaluate each product in the same order as `Matrix` (sum from 0.0, ascending
// k, zero terms included), so NaN and infinity travel the same way through both.
//
// Nothing here reports an error: non-finite input gives non-finite output. ProjectPoint gives NaN
// for a point at depth 0 (callers that must skip such points test w first); elsewhere a zero
// divisor (a vertical epipolar line, a singular triangulation) follows IEEE arithmetic and
// yields infinity or NaN, never a trap.
#pragma once

#include <array>
#include <limits>
#include <type_traits>

#include "solver/camera_record.h"
#include "solver/matrix.h"
#include "solver/small_geometry.h"

namespace korvanel {

static_assert(std::numeric_limits<double>::is_iec559, "IEEE division by zero is relied upon");

// Degrees to radians with pi taken as 3.14159265359; not the exact pi on purpose, so angles
// stored in project files reproduce the same cameras.
inline constexpr double kDegreesToRadians = 0.017453292519944444;
// c (pixels) = imageWidth * focal length (mm, 35 mm equivalent) * this: the width counts as 35 mm.
inline constexpr double kFocalPixelsPerMillimetreWidth = 0.02857142857142857;

// A position in photograph pixels: origin top-left, x to the right, y downward.
struct PixelPosition {
  double x = 0.0;
  double y = 0.0;
};

// P (X, Y, Z, 1) before the division: pixel position times w, and w, the depth.
struct HomogeneousPoint {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
};

// A distorted pixel position with the depth it was projected at. When w is 0 the point lies in
// the camera's focal plane and x, y are NaN (no division by zero takes place).
struct ProjectedPosition {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
};

// The line y = slope x + intercept in a photograph.
struct ImageLine {
  double slope = 0.0;
  double intercept = 0.0;
};

// Returned when no epipolar line exists (a camera is not oriented, or source and target are the
// same camera).
inline constexpr ImageLine kNoEpipolarLine{NOT_SET, NOT_SET};

// Row-major 3x3: element (i, j), 1-based, is m[(i - 1) * 3 + (j - 1)].
struct Rotation33 {
  double m[9];
  double Get(int i, int j) const { return m[(i - 1) * 3 + (j - 1)]; }
};

// Row-major 3x4: element (i, j), 1-based, is m[(i - 1) * 4 + (j - 1)].
struct Projection34 {
  double m[12];
  double Get(int i, int j) const { return m[(i - 1) * 4 + (j - 1)]; }
};

Matrix ToMatrix(const Rotation33& r);
Matrix ToMatrix(const Projection34& p);
// The first three rows and four columns of p (a 3x4 projection matrix).
Projection34 ToProjection34(const Matrix& p);

// Angles in degrees. The 3D viewer's rotations are the transposes of these Rx, Ry, Rz; the two
// sets are kept apart on purpose.
Rotation33 RotationValues(double alpha, double beta, double gamma);
Matrix RotationMatrix(double alpha, double beta, double gamma);
// alpha, beta, gamma (degrees) of a rotation, the inverse of RotationValues: beta in [-90, 90],
// alpha and gamma in [-180, 180] (gamma 0 at beta = +-90, where only alpha +- gamma is fixed).
std::array<double, 3> AnglesOfRotation(const Rotation33& r);

// P = K [R | t] of an oriented camera (alpha .. Z0, c, imageWidth, imageHeight are read).
Projection34 ProjectionValues(const CameraRecord& camera);
Matrix ProjectionMatrix(const CameraRecord& camera);

// P (X, Y, Z, 1) without division or distortion.
inline HomogeneousPoint ProjectHomogeneous(const Projection34& p, const Point3& world);
// Row `row` (0-based) of P (X, Y, Z, 1), for one point or several in lanes.
template <typename T>
inline T ProjectRow(const Projection34& p, int row, const Vec3<T>& world);

// A camera prepared for projecting many points: the projection matrix and the lens terms.
struct CameraProjection {
  Projection34 p;
  double halfWidth;   // imageWidth / 2, pixels
  double halfHeight;  // imageHeight / 2, pixels
  double k1;
  double k2;
};

CameraProjection PrepareProjection(const CameraRecord& camera);

// The lens model: pixel position of a world point including radial distortion.
inline ProjectedPosition ProjectPointWithDepth(const CameraProjection& camera, const Point3& world);
inline PixelPosition ProjectPoint(const CameraProjection& camera, const Point3& world);
PixelPosition ProjectPoint(const CameraRecord& camera, const Point3& world);

// Linear two-view triangulation of the inhomogeneous point: (A^T A)^-1 (A^T b) with A (4x3) and
// b from the rows of both projection matrices. Positions are used as marked (no distortion).
Point3 TriangulateTwoView(double x1, double y1, const Projection34& p1, double x2, double y2,
                          const Projection34& p2);
Point3 TriangulateTwoView(double x1, double y1, const Matrix& p1, double x2, double y2,
                          const Matrix& p2);

// Viewing rays of one projection matrix P = [M | p4]: M^-1 (by Gauss-Jordan, as Matrix::Inverse)
// is computed once, then each image position costs one 3x3 product.
class ViewingRays {
 public:
  explicit ViewingRays(const Projection34& p);
  explicit ViewingRays(const Matrix& p) : ViewingRays(ToProjection34(p)) {}

  // O = M^-1 (-p4).
  const Point3& Centre() const { return centre_; }
  // M^-1 ((x, y, 1) - p4): the point of the ray through (x, y) at projective depth 1; T for
  // positions in lanes.
  template <typename T = double>
  Vec3<T> PointAtDepthOne(std::type_identity_t<T> x, std::type_identity_t<T> y) const {
    return Multiply33(mInverse_, x - p4_[0], y - p4_[1], 1.0 - p4_[2]);
  }
  // PointAtDepthOne(x, y) - O, not normalised.
  template <typename T = double>
  Vec3<T> Direction(std::type_identity_t<T> x, std::type_identity_t<T> y) const {
    const Vec3<T> q = PointAtDepthOne<T>(x, y);
    return {q.x - centre_.x, q.y - centre_.y, q.z - centre_.z};
  }

 private:
  double mInverse_[9];
  double p4_[3];
  Point3 centre_;
};

Point3 ProjectionCentre(const Matrix& p);
Point3 ViewingRayPoint(const Matrix& p, double x, double y);
Point3 ViewingRayDirection(const Matrix& p, double x, double y);

// The epipolar line in the target photograph of the position (x, y) marked in the source
// photograph, without distortion. kNoEpipolarLine when either camera is not oriented or both
// records are equal (the same photograph: no epipole). A vertical line has an infinite slope.
ImageLine EpipolarLine(const CameraRecord& source, double x, double y, const CameraRecord& target);

// Focal length in pixels from the 35 mm-equivalent focal length: 914.2857... for 50 mm at 640.
double FocalLengthInPixels(int imageWidth, double millimetres);

// Inline: these run once per observation in the solver's inner loops.

template <typename T>
inline T ProjectRow(const Projection34& p, int row, const Vec3<T>& world) {
  const double* m = p.m + row * 4;
  T sum{};
  sum += m[0] * world.x;
  sum += m[1] * world.y;
  sum += m[2] * world.z;
  sum += m[3] * 1.0;
  return sum;
}

inline HomogeneousPoint ProjectHomogeneous(const Projection34& p, const Point3& world) {
  return {ProjectRow(p, 0, world), ProjectRow(p, 1, world), ProjectRow(p, 2, world)};
}

inline ProjectedPosition ProjectPointWithDepth(const CameraProjection& camera,
                                               const Point3& world) {
  const HomogeneousPoint h = ProjectHomogeneous(camera.p, world);
  // In the focal plane the position is undefined; say so with NaN rather than dividing by zero
  // (which would give infinity or NaN depending on the signs and on k1, k2).
  if (h.w == 0.0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, h.w};
  }
  const double u = h.x / h.w - camera.halfWidth;
  const double v = h.y / h.w - camera.halfHeight;
  const double r2 = u * u + v * v;
  const double d = r2 * (camera.k1 + camera.k2 * r2) + 1.0;
  return {u * d + camera.halfWidth, v * d + camera.halfHeight, h.w};
}

inline PixelPosition ProjectPoint(const CameraProjection& camera, const Point3& world) {
  const ProjectedPosition q = ProjectPointWithDepth(camera, world);
  return {q.x, q.y};
}

}  // namespace korvanel

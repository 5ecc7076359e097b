/*
 * Predicts where a point marked on one photograph lies on another, as a position, a local affine
 * map and a search band, the inputs MatchPoint needs. With oriented cameras the prediction starts
 * from a world point, such as one from TriangulateMarks, or follows the viewing ray between two
 * depths; both then take their affine map from LocalAffineThroughPlane. Without cameras it fits a
 * plane map to marks the two photographs share. Camera rays work on undistorted positions, so
 * marks pass through Undistort first, while predicted positions include distortion again. A
 * prediction that cannot be made comes back as nullopt.
 */
#include "vision/point_prediction.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace korvanel {
namespace {

// Only the nearest shared marks enter the fit, which keeps the map local to the point.
constexpr int kNearestShared = 8;
// Half the side of the window round a position projected from a triangulated point: the mark
// it was triangulated from may itself be a few pixels off.
constexpr double kProjectionWindow = 8.0;
// Half the width of the strip round an epipolar segment, beyond its curvature.
constexpr double kRayStrip = 2.5;
// Odd, so that when no sample is dropped the middle one, index 8, lies at the geometric mean of
// the two depths.
constexpr int kRaySamples = 17;

Point3 Unit(const Point3& v) {
  return v / Norm(v);
}

// Photograph position of `world` on `camera`, with distortion; nothing behind the camera.
std::optional<PixelPosition> Projected(const CameraProjection& camera, const Point3& world) {
  const ProjectedPosition q = ProjectPointWithDepth(camera, world);
  // Written as a negated comparison so that a NaN depth is refused too.
  if (!(q.w > 0.0) || !std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
  return PixelPosition{q.x, q.y};
}

// The map's derivative at `at` by central differences of one pixel.
template <typename Map>
std::optional<LocalAffine> Derivative(const Map& map, PixelPosition at) {
  const auto xm = map(PixelPosition{at.x - 1.0, at.y}), xp = map(PixelPosition{at.x + 1.0, at.y});
  const auto ym = map(PixelPosition{at.x, at.y - 1.0}), yp = map(PixelPosition{at.x, at.y + 1.0});
  if (!xm || !xp || !ym || !yp) return std::nullopt;
  // The two x results come first, then the two y results, in the order m11, m12, m21, m22. A map
  // that doubles x puts xp and xm 4 apart, so m11 = 0.5 * 4 = 2.
  LocalAffine local{0.5 * (xp->x - xm->x), 0.5 * (yp->x - ym->x), 0.5 * (xp->y - xm->y),
                    0.5 * (yp->y - ym->y)};
  if (!std::isfinite(local.Determinant())) return std::nullopt;
  return local;
}

}  // namespace

double DepthIn(const CameraRecord& camera, const Point3& world) {
  return ProjectHomogeneous(ProjectionValues(camera), world).w;
}

// Solves q = u (1 + k1 r^2 + k2 r^4) for u, where both are offsets from the image centre and r is
// the length of u. Each round divides the marked offset by the factor at the last estimate. With
// k1 = 1e-8, k2 = 0 and an offset of 1000 along x, the first factor 1.01 gives about 990.1 and the
// second about 990.3.
PixelPosition Undistort(const CameraRecord& camera, PixelPosition marked) {
  const double hw = camera.imageWidth / 2.0, hh = camera.imageHeight / 2.0;
  const double qx = marked.x - hw, qy = marked.y - hh;
  if (camera.k1 == 0.0 && camera.k2 == 0.0) return marked;
  double ux = qx, uy = qy;
  for (int i = 0; i < 20; ++i) {
    const double r2 = ux * ux + uy * uy;
    const double d = r2 * (camera.k1 + camera.k2 * r2) + 1.0;
    ux = qx / d;
    uy = qy / d;
  }
  return {ux + hw, uy + hh};
}

// Linear triangulation: each mark gives two equations in the homogeneous world point, one for x
// and one for y, so two marks are the least that fix it. The camera pointer of each mark must not
// be null.
std::optional<Point3> TriangulateMarks(std::span<const OrientedMark> marks) {
  if (marks.size() < 2) return std::nullopt;
  cv::Mat rows(static_cast<int>(2 * marks.size()), 4, CV_64F);
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const Projection34 p = ProjectionValues(*marks[k].camera);
    const PixelPosition u = Undistort(*marks[k].camera, marks[k].position);
    for (int axis = 0; axis < 2; ++axis) {
      const double coordinate = axis == 0 ? u.x : u.y;
      double* row = rows.ptr<double>(static_cast<int>(2 * k) + axis);
      double norm = 0.0;
      for (int j = 0; j < 4; ++j) {
        row[j] = coordinate * p.m[8 + j] - p.m[axis * 4 + j];
        norm += row[j] * row[j];
      }
      // Rows of unit length give the equations equal weight, whatever the size of their
      // coordinates.
      for (int j = 0; j < 4; ++j) row[j] /= std::sqrt(norm);
    }
  }
  cv::Mat solution;
  // Gives the unit vector that makes the residual of all rows smallest.
  cv::SVD::solveZ(rows, solution);
  const double w = solution.at<double>(3);
  // A vanishing w is a point at infinity, as from parallel rays.
  if (!(std::abs(w) > 1e-12)) return std::nullopt;
  const Point3 world{solution.at<double>(0) / w, solution.at<double>(1) / w,
                     solution.at<double>(2) / w};
  // The equations also hold for points behind a camera, so the depth is tested separately in each
  // one.
  for (const OrientedMark& mark : marks) {
    if (!(DepthIn(*mark.camera, world) > 0.0)) return std::nullopt;
  }
  return world;
}

// Sends a pixel of `a` along its viewing ray to a plane through `world`, projects the hit into
// `b`, and takes the derivative of that map at `inA`.
LocalAffine LocalAffineThroughPlane(const CameraRecord& a, const CameraRecord& b,
                                    const Point3& world, PixelPosition inA,
                                    std::span<const Point3> neighbours) {
  const ViewingRays raysA(ProjectionValues(a));
  const ViewingRays raysB(ProjectionValues(b));
  // The default plane faces halfway between the directions to the two cameras.
  Point3 normal = Unit(Unit(raysA.Centre() - world) + Unit(raysB.Centre() - world));
  if (neighbours.size() >= 3) {
    Point3 centroid{};
    for (const Point3& p : neighbours) centroid = centroid + p;
    centroid = centroid / static_cast<double>(neighbours.size());
    cv::Matx33d scatter = cv::Matx33d::zeros();
    for (const Point3& p : neighbours) {
      const cv::Vec3d d(p.x - centroid.x, p.y - centroid.y, p.z - centroid.z);
      scatter += d * d.t();
    }
    cv::Mat values, vectors;
    cv::eigen(scatter, values, vectors);  // descending
    // The second eigenvalue measures the neighbours' narrower extent within their plane, so
    // neighbours on one line get a spread near zero and fail the test. With a spread of 10, the
    // thickness must stay below 1 and the point within 2 of the plane.
    const double spread = std::sqrt(values.at<double>(1));
    const double thickness = std::sqrt(std::max(values.at<double>(2), 0.0));
    const Point3 fitted{vectors.at<double>(2, 0), vectors.at<double>(2, 1),
                        vectors.at<double>(2, 2)};
    // The neighbours' plane only where they lie on one and the point near it.
    if (spread > 0.0 && thickness < 0.1 * spread &&
        std::abs(Dot(world - centroid, fitted)) < 0.2 * spread) {
      // The eigenvector's sign does not matter: flipping it flips both parts of the quotient t
      // below.
      normal = fitted;
    }
  }
  const CameraProjection projectB = PrepareProjection(b);
  const double reach = Dot(normal, world);
  auto map = [&](PixelPosition p) -> std::optional<PixelPosition> {
    const PixelPosition u = Undistort(a, p);
    const Point3 d = raysA.Direction(u.x, u.y);
    const double along = Dot(normal, d);
    // A ray that runs along the plane has no usable hit.
    if (std::abs(along) < 1e-12) return std::nullopt;
    const double t = (reach - Dot(normal, raysA.Centre())) / along;
    return Projected(projectB, raysA.Centre() + t * d);
  };
  // Without a usable plane the neighbourhood keeps its shape: the template still matches
  // where the views differ little.
  return Derivative(map, inA).value_or(LocalAffine{});
}

std::optional<Prediction> PredictFromWorldPoint(const CameraRecord& source, PixelPosition inSource,
                                                const CameraRecord& target, const Point3& world,
                                                std::span<const Point3> neighbours) {
  const std::optional<PixelPosition> at = Projected(PrepareProjection(target), world);
  if (!at) return std::nullopt;
  Prediction prediction;
  prediction.position = *at;
  prediction.local = LocalAffineThroughPlane(source, target, world, inSource, neighbours);
  prediction.band = {*at, *at, kProjectionWindow};
  return prediction;
}

std::optional<Prediction> PredictAlongRay(const CameraRecord& source, PixelPosition inSource,
                                          const CameraRecord& target, double nearDepth,
                                          double farDepth, std::span<const Point3> neighbours) {
  if (!(nearDepth > 0.0) || !(farDepth > nearDepth) || !std::isfinite(farDepth)) {
    return std::nullopt;
  }
  const ViewingRays rays(ProjectionValues(source));
  const PixelPosition u = Undistort(source, inSource);
  // The ray's advance per unit of depth, so depth * step from the centre ends at that depth.
  const Point3 step = rays.PointAtDepthOne(u.x, u.y) - rays.Centre();
  const CameraProjection projectTarget = PrepareProjection(target);
  std::vector<PixelPosition> samples;
  std::vector<Point3> worlds;
  const double ratio = std::log(farDepth / nearDepth);
  for (int k = 0; k < kRaySamples; ++k) {
    // Depths grow by a constant factor, because a position on the target moves faster with depth
    // close by. From 1 to 16 the middle sample is at depth 4.
    const double depth = nearDepth * std::exp(ratio * k / (kRaySamples - 1));
    const Point3 world = rays.Centre() + depth * step;
    // Depths that do not show on the target are skipped, so the band runs between the first and
    // last that do. Both lists grow together, which lets one index serve them.
    if (const auto at = Projected(projectTarget, world)) {
      samples.push_back(*at);
      worlds.push_back(world);
    }
  }
  if (samples.size() < 2) return std::nullopt;
  const PixelPosition from = samples.front(), to = samples.back();
  double bend = 0.0;
  const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
  // Distortion curves the projected ray. The largest distance of a sample from the straight chord
  // widens the strip, so that the curve stays inside it.
  for (const PixelPosition& s : samples) {
    if (length > 0.0)
      bend = std::max(bend, std::abs((s.x - from.x) * dy - (s.y - from.y) * dx) / length);
  }
  Prediction prediction;
  prediction.position = samples[samples.size() / 2];
  prediction.local =
      LocalAffineThroughPlane(source, target, worlds[worlds.size() / 2], inSource, neighbours);
  prediction.band = {from, to, kRayStrip + bend};
  return prediction;
}

std::optional<Prediction> PredictFromNeighbours(std::span<const MarkPair> shared,
                                                PixelPosition inA) {
  if (shared.size() < 3) return std::nullopt;
  std::vector<MarkPair> nearest(shared.begin(), shared.end());
  auto distance = [&](const MarkPair& m) { return std::hypot(m.a.x - inA.x, m.a.y - inA.y); };
  std::sort(nearest.begin(), nearest.end(),
            [&](const MarkPair& l, const MarkPair& r) { return distance(l) < distance(r); });
  if (nearest.size() > kNearestShared) nearest.resize(kNearestShared);
  const int n = static_cast<int>(nearest.size());

  // Points nearly on one line fix no map across it.
  double mx = 0.0, my = 0.0;
  for (const MarkPair& m : nearest) {
    mx += m.a.x / n;
    my += m.a.y / n;
  }
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (const MarkPair& m : nearest) {
    sxx += (m.a.x - mx) * (m.a.x - mx) / n;
    sxy += (m.a.x - mx) * (m.a.y - my) / n;
    syy += (m.a.y - my) * (m.a.y - my) / n;
  }
  // The smaller eigenvalue of the marks' covariance, their variance across the best line through
  // them. It must exceed 4, a standard deviation of 2 pixels.
  const double smallest =
      0.5 * (sxx + syy) - std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
  if (!(smallest > 4.0)) return std::nullopt;

  cv::Matx33d h = cv::Matx33d::eye();
  std::vector<cv::Point2d> from, to;
  for (const MarkPair& m : nearest) {
    from.emplace_back(m.a.x, m.a.y);
    to.emplace_back(m.b.x, m.b.y);
  }
  // Four marks would fix a homography exactly and leave no misfit to judge it by, so three or four
  // get an affine map, whose last row stays 0 0 1.
  if (n >= 5) {
    const cv::Mat found = cv::findHomography(from, to, 0);
    if (found.empty()) return std::nullopt;
    h = cv::Matx33d(found);
  } else {
    cv::Mat design(n, 3, CV_64F), right(n, 2, CV_64F), solution;
    for (int k = 0; k < n; ++k) {
      design.at<double>(k, 0) = from[k].x;
      design.at<double>(k, 1) = from[k].y;
      design.at<double>(k, 2) = 1.0;
      right.at<double>(k, 0) = to[k].x;
      right.at<double>(k, 1) = to[k].y;
    }
    if (!cv::solve(design, right, solution, cv::DECOMP_SVD)) return std::nullopt;
    for (int j = 0; j < 3; ++j) {
      h(0, j) = solution.at<double>(j, 0);
      h(1, j) = solution.at<double>(j, 1);
    }
  }
  auto map = [&](PixelPosition p) -> std::optional<PixelPosition> {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    // Beyond the homography's horizon the third coordinate is no longer positive.
    if (!(q[2] > 1e-12) || !std::isfinite(q[0]) || !std::isfinite(q[1])) return std::nullopt;
    return PixelPosition{q[0] / q[2], q[1] / q[2]};
  };
  double misfit = 0.0;
  for (const MarkPair& m : nearest) {
    const auto at = map(m.a);
    if (!at) return std::nullopt;
    misfit = std::max(misfit, std::hypot(at->x - m.b.x, at->y - m.b.y));
  }
  const auto at = map(inA);
  const auto local = Derivative(map, inA);
  // A determinant of zero or less would flatten or mirror the neighbourhood.
  if (!at || !local || !(local->Determinant() > 0.0)) return std::nullopt;
  // Farther from its points a map extrapolates; where it misses its own, it misses here too.
  const double scale = std::sqrt(local->Determinant());
  // The scale turns the distance to the nearest mark into pixels of the second photograph. A
  // misfit of 2, scale 1 and distance 100 give 10 + 4 + 5 = 19.
  const double window =
      std::clamp(10.0 + 2.0 * misfit + 0.05 * scale * distance(nearest.front()), 10.0, 60.0);
  return Prediction{*at, *local, {*at, *at, window}};
}

}  // namespace korvanel

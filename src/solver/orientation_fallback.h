// Extra starting positions for a relative orientation whose random starts found nothing good.
// The random box of angles in [-90, 90] misses photographs turned further than that from
// photograph 1, and with the camera moving along its viewing direction (a street walked
// forward) the coplanarity cost has so many shallow valleys that no random start reaches the
// true pose. A direct solution from the marks does not care about either:
//
//   essential matrix  the five-point solver in RANSAC on the common points of ref and new, refit
//                     to all its inliers by the eight-point method, the relative pose recovered
//                     from it and composed with ref's pose
//   resection         the pose of new from the world points it already sees, in RANSAC
//
// Both are OpenCV's (calib3d), working on normalised camera coordinates of this camera model:
//
//   ((x - W/2) / c, -(y - H/2) / c) = (Xc / Zc, Yc / Zc)        Xc = R X + t, depth along +Zc
//
// A relative pose Xc_new = Rr Xc_ref + s tr (|tr| = 1) composes with ref's (R1, t1) to
//
//   R = Rr R1,   t = Rr t1 + s tr
//
// with the scale s fitted to the known world points that new sees (least squares of the linear
// projection equations), or, without them, the length the orientation's scale residual asks,
// |t| = 1 (s = 1 when ref is photograph 1 at the origin).
//
// Each start is rounded to a fine binary grid (2^-20 degree, 2^-30 unit), so that the last bits
// of OpenCV's arithmetic, which may follow the processor's vector units, do not reach the
// refinement: only a value within such a difference of a grid line or of the inlier threshold
// could still tell machines apart. The RANSAC runs with fixed seeds and single-threaded, so
// the thread count changes nothing.
#pragma once

#include <array>
#include <vector>

#include "solver/calc_workspace.h"
#include "solver/camera_model.h"

namespace korvanel {

enum class FallbackSource { kEssentialMatrix, kResection };

struct FallbackStart {
  FallbackSource source;
  std::array<double, 6> x;  // alpha, beta, gamma (degrees), X0, Y0, Z0 of new
};

// Whether the marks (xa, ya) in ref and (xb, yb) in new of one point fit the relative pose
// Xc_new = r Xc_ref + t within the essential matrix's RANSAC threshold (its Sampson distance),
// with the cameras' c and sizes: the essential matrix's test of an inlier, for any pose.
bool FitsRelativePose(const CameraRecord& ref, const CameraRecord& newCamera, const Rotation33& r,
                      const std::array<double, 3>& t, double xa, double ya, double xb, double yb);

// The five-point solver needs five common points, the resection six known points.
inline constexpr int kFallbackEssentialPoints = 5;
inline constexpr int kFallbackResectionPoints = 6;
// RANSAC inlier threshold, pixels (converted with each photograph's c).
inline constexpr double kFallbackThresholdPixels = 2.0;
// A consensus holds at least this share of the points, else RANSAC found none.
inline constexpr double kFallbackConsensus = 0.5;
// When one homography explains this share of the essential matrix's inliers, the points lie in
// a plane (or the photographs share one centre): the essential matrix is not determined by them.
inline constexpr double kFallbackPlanarShare = 0.9;

// The starts for orienting newImage against the oriented ref: the essential matrix's, then the
// resection's, each only when it exists (enough points, a consensus, not planar, a finite
// pose). Reads the marks, the world points and the cameras of ref (pose, c, size) and newImage
// (c, size); writes nothing. None for image numbers out of range or an unusable c.
std::vector<FallbackStart> FallbackStarts(const CalcWorkspace& workspace, int ref, int newImage);

}  // namespace korvanel

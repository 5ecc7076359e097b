// The second way to a model of two photographs. The incremental orientation of a pair has one
// first pair and so one chain, which can never confirm itself; but the essential matrix of the
// pair is found from the marks alone, by RANSAC, with nothing of the adjustment in it. A model
// whose pose lies within a small angle of it and that fits the same marks is the one the
// essential matrix points to, reached by a second way.
#pragma once

#include "solver/calc_workspace.h"

namespace korvanel {

// Largest angle between the model's rotation of the second photograph and the start's, and
// between their baselines, degrees.
inline constexpr double kAgreeingDegrees = 0.5;
// Share of the common points on which the inliers of the start and of the model may differ:
// marks near the threshold fall on either side of it with the pose's last tenths of a degree.
inline constexpr double kInlierSlack = 0.02;

// Whether the workspace's model is one of exactly two photographs (every photograph with marks
// oriented) that the essential matrix of the pair confirms: its pose within kAgreeingDegrees of
// the essential matrix's start, and the marks that fit it within the RANSAC's threshold those
// that fit the start (up to kInlierSlack). The pose is the model's adjusted again without the
// points of its named marks, as the RANSAC leaves its outliers out: two mismatches among 300
// points pulled the least-squares pose 0.4 to 0.8 degrees from the start. The workspace holds the
// model again afterwards; false when stopped.
bool EssentialMatrixConfirms(CalcWorkspace& workspace);

// Whether the workspace holds a model of exactly two photographs: both oriented, and every other
// photograph without marks.
bool IsPairModel(const CalcWorkspace& workspace);

// The start of a pair's model from the essential matrix of its marks, for the plain adjustment
// to finish: the essential matrix's pose refined with a robust loss, then every common point
// placed for that pose. The least-squares refinement of the essential matrix's start can be
// pulled into a wrong minimum by a few mismatches: a mismatch along its epipolar line that puts
// its point beyond infinity (the rays meet behind the photographs) cannot be placed in front of
// both, and the damped adjustment, which never moves a point across a focal plane, turns the
// pose to reduce its residual instead (measured on pairs of 300 points: 1.6 to 9 degrees from the
// right pose, RMS 1.3 to 6.2 pixels where the right model's is 0.15 to 0.5). Such a point is placed
// where its rays meet, behind the photographs, and the adjustment names it; the robust loss keeps
// mismatches across the epipolar lines from turning the pose (plain least squares: 0.1 to 1.3
// degrees).
//
//   pose      (r, t) of photograph b against a, |t| kept: Cauchy loss on the Sampson distances
//             of the common marks (pixels, the first-order distance of a pair of marks from the
//             nearest pair the pose explains), scale 1.4826 x their median, by iteratively
//             reweighted Levenberg-Marquardt
//   points    the linear triangulation where it lies in front of both photographs; else the
//             best depth along a's ray, unless even that leaves the marks further than
//             kBeyondInfinity scales: then the linear triangulation behind them
//
// For a model of a pair (IsPairModel); the named and held points are forgotten. False, the
// workspace as it was, when it is no such model or its essential matrix has no start; false also
// when stopped.
bool RobustPairStart(CalcWorkspace& workspace);

// The Cauchy loss's width in scales (95 % efficiency on Gaussian noise), and a floor of the scale
// in pixels for marks without noise.
inline constexpr double kCauchyWidth = 2.385;
inline constexpr double kScaleFloor = 0.01;
// A point whose best depth in front of both photographs leaves its marks this many scales away
// (RMS) is placed where its rays meet, even behind the photographs.
inline constexpr double kBeyondInfinity = 10.0;

}  // namespace korvanel

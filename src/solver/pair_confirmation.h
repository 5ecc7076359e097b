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

}  // namespace korvanel

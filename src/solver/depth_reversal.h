// The other model of a narrow view. Where the photographs see an object small against its
// distance, from directions close to one another, projection is nearly affine, and an affine
// camera cannot tell an object from its mirror image in depth (the Necker reversal): the
// adjustment has a second minimum there, a few tens of percent above the right one in the sum of
// squares, so that neither the largest residual nor the fit of the residuals to the noise tells
// them apart. Measured on 8 photographs 2.5 degrees apart at 40 object radii (c = 4000 pixels):
// the usual calculation ends in the reversed model for two scenes in six, RMS 0.236 against
// 0.209 pixels.
//
// The reversed start, with photograph 1 at the origin looking along +Z and M the centroid of the
// world points:
//
//   points     X' = S (X - M) + M,   S = diag(1, 1, -1): mirrored in depth about M
//   rotations  R' = S R S: rows 1 and 2 of R' S are those of R, so every point keeps its
//              position relative to M across the picture, and R' is a rotation again
//   centres    C' = M - R'ᵀ R (M - C): M keeps its place and depth in every camera
//
// then scaled so that photograph 2's centre is one unit from photograph 1 again.
#pragma once

#include "solver/calc_workspace.h"

namespace korvanel {

// Replaces the oriented cameras and the set world points by their depth reversal. False (and
// nothing changed) when there is no point or photograph 2 is not oriented.
bool ReverseDepth(CalcWorkspace& workspace);

}  // namespace korvanel

// Initial orientation of the photographs: photograph 1 at the origin, then one photograph at a
// time, the unoriented one sharing the most points with an oriented one is oriented relative to
// it (relative_orientation.h); after each, every point seen by two oriented photographs is
// triangulated. Lens distortion plays no part. Everything works on the workspace and stops at
// the next residual evaluation once `running` is cleared.
#pragma once

#include "solver/calc_workspace.h"
#include "solver/relative_orientation.h"
#include "solver/relative_residuals.h"

namespace korvanel {

void OrientPhotographs(CalcWorkspace& workspace);

// OrientPhotographs with the starts drawn from `draw` instead of UniformRandom, as
// RelativeOrientationWith draws them.
void OrientPhotographsWith(CalcWorkspace& workspace, const UniformSource& draw,
                           OrientationFallback fallback = OrientationFallback::kOn,
                           const ReturnDraws& giveBack = {});

// The next pair to orient: ref oriented, newImage not, with the most common points (at least
// one); scanning ref, then newImage, ascending, the first pair wins a tie. False when none.
bool FindPairToOrient(const CalcWorkspace& workspace, int& ref, int& newImage);

}  // namespace korvanel

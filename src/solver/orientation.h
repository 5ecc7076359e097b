// Initial orientation of the photographs: photograph 1 at the origin, then one photograph at a
// time, the unoriented one sharing the most points with an oriented one is oriented relative to
// it (relative_orientation.h); after each, every point seen by two oriented photographs is
// triangulated. Lens distortion plays no part. Everything works on the workspace and stops at
// the next residual evaluation once `running` is cleared.
#pragma once

#include <cmath>

#include "solver/calc_workspace.h"
#include "solver/relative_orientation.h"
#include "solver/relative_residuals.h"

namespace korvanel {

void OrientPhotographs(CalcWorkspace& workspace);

// OrientPhotographs with the starts drawn from `draw` instead of UniformRandom, as
// RelativeOrientationWith draws them. With a finite giveUpAbove it gives up, false, as soon as a
// mark on an oriented photograph lies further than that many pixels from its point after a
// photograph has been oriented: the photographs oriented so far are left as they are, the rest
// unoriented, and none of the numbers the rest would have drawn is drawn.
bool OrientPhotographsWith(CalcWorkspace& workspace, const UniformSource& draw,
                           OrientationFallback fallback = OrientationFallback::kOn,
                           const ReturnDraws& giveBack = {}, double giveUpAbove = HUGE_VAL);

// A photograph whose pose is wrong leaves the marks of the points it shares with the others far
// from them, and a pose is never changed once placed: an orientation whose marks lie this far
// off, pixels, is not finished (the adjustment does not even start above 2500). Measured on the
// scene families: every orientation the adjustment went on to solve stayed below 80 pixels after
// each photograph; the ones given up end at 1e7 pixels and more, and each ran to its end before
// (5 to 25 seconds on 40 photographs of 5000 points).
inline constexpr double kGiveUpOrientationAbove = 1e5;

// OrientPhotographs that gives up above kGiveUpOrientationAbove; false when it did.
bool OrientPhotographsOrGiveUp(CalcWorkspace& workspace);

// The next pair to orient: ref oriented, newImage not, with the most common points (at least
// one); scanning ref, then newImage, ascending, the first pair wins a tie. False when none.
bool FindPairToOrient(const CalcWorkspace& workspace, int& ref, int& newImage);

}  // namespace korvanel

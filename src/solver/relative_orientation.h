// The relative orientation of one photograph against an oriented one: 250 random starts at
// most, each refined by Levenberg-Marquardt (relative_fit.h), several at a time on the
// calculation's threads, the best chosen in the order drawn; when none of them ends well, the
// direct solutions of orientation_fallback.h are refined as well. Stops at the next residual
// evaluation once `running` is cleared.
#pragma once

#include <functional>
#include <span>

#include "solver/calc_workspace.h"

namespace korvanel {

// Writes alpha .. Z0 of camera newImage, oriented against the fixed camera ref.
void RelativeOrientation(CalcWorkspace& workspace, int ref, int newImage);

// Uniform numbers in [0, 1) for the starting positions.
using UniformSource = std::function<double()>;
// Gives numbers drawn from a source back, in the order drawn, so that the source returns them
// again next (ReturnUniformRandom for UniformRandom). With one, the random starts of a pair are
// drawn a few ahead and refined on the calculation's threads (worker_pool.h), and the best is
// picked from them in the order drawn by the same rules: the bits are those of one start at a
// time, and the draws left unused go back.
using ReturnDraws = std::function<void(std::span<const double>)>;

// Whether a relative orientation whose random starts found no good pose (none with the points
// in front, or the best leaving a pair residual of 10 pixels or more) tries the starts of
// orientation_fallback.h as well. They draw nothing, so every orientation that the random starts
// solve comes out the same bits either way.
enum class OrientationFallback { kOn, kOff };

// RelativeOrientation with the starts drawn from `draw` instead of UniformRandom (six draws per
// start).
void RelativeOrientationWith(CalcWorkspace& workspace, int ref, int newImage,
                             const UniformSource& draw,
                             OrientationFallback fallback = OrientationFallback::kOn,
                             const ReturnDraws& giveBack = {});

// Into [-180, 180] by whole turns. |degrees| must stay far below 2^53 (the orientation refuses
// angles above 1e6), or subtracting 360 would not change it.
double NormalizeAngle(double degrees);

}  // namespace korvanel

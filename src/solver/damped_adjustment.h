// Levenberg-Marquardt on the residuals of a bundle adjustment, for the attempts that undamped
// Gauss-Newton cannot finish: a start whose largest residual is above the iteration limit, a step
// into divergence, a singular system. The residuals, the datum and the normal equations are the
// same; the diagonal of JᵀJ is damped (Marquardt's scaling, N + λ·diag N), and a step is kept only
// when it lowers the sum of squares, so the cost never rises. Measured on noisy marks (2.5 px) and
// far starts (2000 px): Gauss-Newton diverged from every one of ten orientations, this converged
// from each to the optimum Gauss-Newton reaches from near it.
#pragma once

#include "solver/bundle_adjustment.h"
#include "solver/matrix.h"

namespace korvanel {

enum class DampedOutcome {
  kConverged,  // the cost stopped falling
  kLimit,      // the iteration limit or no step lowered the cost any more
  kStopped,    // the user stopped the calculation
};

// Moves x (F x 1) to the lowest cost found from it, in at most `iterations` Jacobians. Afterwards
// the workspace holds some evaluated point, not necessarily x: the caller evaluates x again.
inline constexpr int kDampedIterations = 100;
DampedOutcome RunDampedAdjustment(BundleAdjustment& adjustment, Matrix& x,
                                  int iterations = kDampedIterations);

}  // namespace korvanel

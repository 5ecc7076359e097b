// Which marks are probably wrong, after an adjustment that converged: data snooping on the marks
// with the largest residuals. For the mark of point p on photograph i, with the two Jacobian rows
// a_x, a_y of its residual v = (r_x, r_y) and N = JᵀJ,
//
//   H = [a_x a_y]ᵀ N⁻¹ [a_x a_y]         (2 x 2, the mark's share of the model)
//   w = vᵀ (I - H)⁻¹ v                    what the sum of squares loses without the mark
//   T = w / σ0'²,  σ0'² = (Σr² - w) / (E - F - 2)   σ0² of the adjustment without it
//
// T is χ² with two degrees of freedom for a mark that is only noisy. A mark of a point seen on two
// photographs only leaves I - H of rank 1 (without it the point is free along the other ray):
// w = vᵀ (I - H)⁺ v is then the loss of the one condition that the rays meet, χ² with one degree
// of freedom, the same for both of the point's marks; the one with the larger residual is named.
// Tested against the largest of all marks (a probability of 1 % that any well-marked project lists
// one), so a large project does not list its ordinary worst marks. Both the change in the solution
// and w are those of the linearised model at the solution, as exact as one Gauss-Newton step from
// it would make them; N⁻¹a comes from the factor the adjustment already has (two solves per tested
// mark), so the test costs a small share of one iteration.
#pragma once

#include <vector>

#include "solver/bundle_adjustment.h"
#include "solver/matrix.h"
#include "solver/normal_equations.h"

namespace korvanel {

inline constexpr int kListedSuspects = 5;

// The probably wrong marks, most harmful first (the largest w), at most kListedSuspects. Reads
// the adjustment's last Jacobian, its factor (l, d of JᵀJ) and the residuals r (E x 1) at the
// solution; writes nothing else.
std::vector<SuspectMark> FindSuspectMarks(const BundleAdjustment& adjustment,
                                          const CompressedFactor& l, const Matrix& d,
                                          const Matrix& r);

}  // namespace korvanel

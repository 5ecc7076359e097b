// Forward-difference Jacobian of a residual function, by MINPACK's fdjac2:
//
//   eps = sqrt(max(epsfcn, machine epsilon)) = 1e-6      (epsfcn = 1e-12, dpmpar(1) = 2.2e-16)
//   h_j = eps |x_j|, or eps when that is 0
//   J(i, j) = (f_i(x + h_j e_j) - r_i) / h_j              r = f(x), given by the caller
//
// One evaluation of f per parameter, in ascending j. The Jacobian is column-major with m rows
// (J(i, j) at jacobian[i + j m], both 0-based), as MINPACK fills it.
#pragma once

#include <span>

namespace korvanel {

// m residuals of n parameters.
class ResidualFunction {
 public:
  virtual ~ResidualFunction() = default;
  // r = f(x); false asks the caller to stop (the calculation was stopped), r is then undefined.
  virtual bool Evaluate(const double* x, double* r) = 0;
};

inline constexpr double kForwardDifferenceEpsfcn = 1e-12;
inline constexpr int kMaxForwardDifferenceParameters = 16;

// n = x.size() (at most kMaxForwardDifferenceParameters), m = r.size(); jacobian holds m n
// doubles, work m. x is never changed. False when f asked to stop; the Jacobian is then
// incomplete.
bool ForwardDifferenceJacobian(ResidualFunction& function, std::span<const double> x,
                               std::span<const double> r, std::span<double> jacobian,
                               std::span<double> work);

// MINPACK's machine epsilon of doubles (dpmpar(1)).
double MachineEpsilon();

}  // namespace korvanel

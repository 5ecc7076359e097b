// The plain Gauss-Newton steps of a bundle adjustment, shared by the calculation's attempts and
// the adjustment to control points, with the limits both judge a model by.
#pragma once

#include <span>

#include "solver/compressed_jacobian.h"
#include "solver/matrix.h"
#include "solver/normal_equations.h"

namespace korvanel {

inline constexpr int kGaussNewtonIterations = 25;
inline constexpr double kGaussNewtonConverged = 1e-8;  // Σδ²
inline constexpr double kSucceedBelow = 250.0;         // pixels, largest mark residual
inline constexpr double kPrecisionBelow = 100.0;       // pixels, largest mark residual

struct GaussNewtonSteps {
  int attempted = 0;  // steps whose system was solved or found singular
  int taken = 0;      // steps applied to x
  bool factored = false;
  bool singular = false;
  bool stopped = false;
};

// At most kGaussNewtonIterations steps from x, ending at one below kGaussNewtonConverged or at a
// singular system; r holds the residuals of the last evaluation, before the last step (the caller
// evaluates again at the end), and factor and d the last system's factor. shown(taken) runs after
// each evaluation that follows a step. Adjustment: Residuals(x, r) and Jacobian(x) that return
// false when stopped, and jacobian().
template <class Adjustment, class Shown>
GaussNewtonSteps RunGaussNewtonSteps(Adjustment& adjustment, Matrix& x, Matrix& r,
                                     CompressedNormalMatrix& normal, CompressedFactor& factor,
                                     Matrix& d, Shown&& shown) {
  const int f = x.Rows();
  const int e = r.Rows();
  Matrix m(e, 1), g(f, 1), delta(f, 1);
  const std::span<double> xs(x.data(), static_cast<std::size_t>(f));
  const std::span<double> rs(r.data(), static_cast<std::size_t>(e));
  GaussNewtonSteps steps;
  for (int k = 1; k <= kGaussNewtonIterations; ++k) {
    if (!adjustment.Residuals(xs, rs)) {
      steps.stopped = true;
      return steps;
    }
    if (steps.taken > 0) shown(steps.taken);
    if (!adjustment.Jacobian(xs)) {
      steps.stopped = true;
      return steps;
    }
    BuildNormalMatrix(adjustment.jacobian(), normal);
    CholeskyFactor(normal, factor, d);
    steps.factored = true;
    for (int i = 0; i < e; ++i) m.data()[i] = -r.data()[i];
    BuildGradient(adjustment.jacobian(), m, g);
    steps.singular = CholeskySolve(factor, d, g, delta);
    steps.attempted = k;
    if (steps.singular) break;
    double step = 0.0;
    for (int i = 0; i < f; ++i) {
      x.data()[i] += delta.data()[i];
      step += delta.data()[i] * delta.data()[i];
    }
    steps.taken = k;
    if (step < kGaussNewtonConverged) break;
  }
  return steps;
}

}  // namespace korvanel

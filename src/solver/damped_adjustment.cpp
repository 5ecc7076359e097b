/*
 * Minimises the sum of squared residuals by damped steps that are accepted only when the cost
 * falls. Each outer pass builds the normal matrix and gradient at x; the inner loop solves them
 * with growing damping until a trial point improves. x, r and cost always change together on
 * acceptance, so a rejected trial leaves them describing the best point so far.
 */
#include "solver/damped_adjustment.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "solver/normal_equations.h"

namespace korvanel {
namespace {

constexpr double kFirstLambda = 1e-3;
constexpr double kLargestLambda = 1e16;
constexpr double kRelativeDecrease = 1e-9;  // of the cost, between accepted steps
constexpr double kConverged = 1e-8;         // Σδ², as for Gauss-Newton
constexpr double kConvergedLambda = 1e-2;

// Turns NaN and overflow into HUGE_VAL, so such a trial can never compare below the current cost
// and an unusable start is caught by one equality test.
double SumOfSquares(const Matrix& r) {
  double sum = 0.0;
  for (int i = 0; i < r.Rows(); ++i) sum += r.data()[i] * r.data()[i];
  return std::isfinite(sum) ? sum : HUGE_VAL;
}

}  // namespace

DampedOutcome RunDampedAdjustment(BundleAdjustment& adjustment, Matrix& x, int iterations) {
  const int f = adjustment.ParameterCount();
  const int e = adjustment.ResidualCount();
  Matrix r(e, 1), m(e, 1), g(f, 1), delta(f, 1), d(f, 1), diagonal(f, 1), trial(f, 1);
  Matrix rTrial(e, 1);
  CompressedNormalMatrix normal, damped;
  CompressedFactor factor;
  // These spans view the matrices' storage, so copying into x and r below updates xs and rs as
  // well.
  const std::span<const double> xs(x.data(), static_cast<std::size_t>(f));
  const std::span<double> rs(r.data(), static_cast<std::size_t>(e));
  const std::span<const double> ts(trial.data(), static_cast<std::size_t>(f));
  const std::span<double> rts(rTrial.data(), static_cast<std::size_t>(e));

  if (!adjustment.Residuals(xs, rs)) return DampedOutcome::kStopped;
  double cost = SumOfSquares(r);
  if (cost == HUGE_VAL) return DampedOutcome::kLimit;
  double lambda = kFirstLambda;
  double nu = 2.0;
  for (int k = 1; k <= iterations; ++k) {
    if (!adjustment.Jacobian(xs)) return DampedOutcome::kStopped;
    BuildNormalMatrix(adjustment.jacobian(), normal);
    // With the sign turned here, the solved delta is added to x rather than subtracted.
    for (int i = 0; i < e; ++i) m.data()[i] = -r.data()[i];
    BuildGradient(adjustment.jacobian(), m, g);
    // Try steps of rising damping until one lowers the cost.
    bool accepted = false;
    double step = 0.0;
    while (!accepted) {
      if (lambda > kLargestLambda) return DampedOutcome::kLimit;
      DampNormalMatrix(normal, lambda, damped, diagonal);
      CholeskyFactor(damped, factor, d);
      // True means the solve failed. More damping strengthens the diagonal, and nu doubles each
      // time: from 0.001, lambda goes to 0.002, 0.008, 0.064.
      if (CholeskySolve(factor, d, g, delta)) {
        lambda *= nu;
        nu *= 2.0;
        continue;
      }
      step = 0.0;
      double predicted = 0.0;  // δᵀ(g + λ·diag(N)·δ): the decrease of the linear model
      for (int i = 0; i < f; ++i) {
        const double di = delta.data()[i];
        trial.data()[i] = x.data()[i] + di;
        step += di * di;
        predicted += di * (g.data()[i] + lambda * diagonal.data()[i] * di);
      }
      if (!adjustment.Residuals(ts, rts)) return DampedOutcome::kStopped;
      const double trialCost = SumOfSquares(rTrial);
      if (trialCost < cost) {
        const double rho = predicted > 0.0 ? (cost - trialCost) / predicted : 0.0;
        const double decrease = (cost - trialCost) / cost;
        std::copy(trial.data(), trial.data() + f, x.data());
        std::copy(rTrial.data(), rTrial.data() + e, r.data());
        cost = trialCost;
        adjustment.ShowIteration(k, cost);
        const double t = 2.0 * rho - 1.0;
        // Good agreement with the linear model relaxes the damping, poor agreement raises it: rho
        // = 1 gives a third of lambda, 0.5 leaves it, 0.1 multiplies it by 1.512.
        lambda *= std::max(1.0 / 3.0, 1.0 - t * t * t);
        nu = 2.0;
        accepted = true;
        // Small steps under heavy damping only mean a narrow valley: converged are the steps
        // that are nearly Gauss-Newton's.
        if (lambda < kConvergedLambda && (decrease < kRelativeDecrease || step < kConverged))
          return DampedOutcome::kConverged;
      } else {
        // A step that changes nothing measurable ends the search as converged.
        if (step < kConverged * 1e-8) return DampedOutcome::kConverged;
        // Only lambda changes after a rejection; the normal matrix and gradient still belong to x
        // and are reused without a new Jacobian.
        lambda *= nu;
        nu *= 2.0;
      }
    }
  }
  return DampedOutcome::kLimit;
}

}  // namespace korvanel

// Levenberg-Marquardt on the residuals of one relative orientation (relative_residuals.h), the
// fit of one start: a damped Gauss-Newton step with the forward-difference Jacobian, accepted
// when it lowers the sum of squares, and the pair test on the camera evaluated last.
#pragma once

#include <span>
#include <vector>

#include "solver/calc_workspace.h"
#include "solver/relative_residuals.h"

namespace korvanel {

// One damped Gauss-Newton step, with J column-major (n rows, one column per parameter):
//   N = J^T J, N(i, i) *= 1 + lambda, delta = N^-1 (J^T (-r)).
void DampedStep(std::span<const double> jacobian, std::span<const double> r, double lambda,
                RelativeParameters& delta);

// The state of one relative orientation: the residual function with its buffers, and the pair
// test on the camera as it was evaluated last (cached: it costs a triangulation per point).
// Every operation returns false when stopped.
class RelativeFit {
 public:
  // `own` as for RelativeResiduals.
  RelativeFit(CalcWorkspace& workspace, int ref, int newImage, CameraRecord* own = nullptr);
  // A fit of the same pair for a worker, evaluating into `own`, from what `prepared` prepared.
  RelativeFit(const RelativeFit& prepared, CameraRecord& own);

  // x's residuals go to the fit's own vector, which always holds those of the caller's current x.
  bool Evaluate(const RelativeParameters& x, double& cost);
  // One Levenberg-Marquardt iteration from x.
  bool Iterate(RelativeParameters& x, double& lambda, double& lastCost, double& stepSquared);

  bool InFront();
  double PairResidual() const { return residuals_.MaxPairResidual(); }
  long Evaluations() const { return residuals_.Evaluations(); }
  // Sum of squares of the residuals of the caller's current x.
  double Cost() const { return cost_; }

  // The pair tests at x itself rather than at the camera evaluated last (which may be a rejected
  // trial): with x put into camera new for the moment, without an evaluation. Camera new is
  // then as the last evaluation left it again, as a stop must find it.
  bool InFrontAt(const RelativeParameters& x) {
    return At(x, [this] { return InFront(); });
  }
  double PairResidualAt(const RelativeParameters& x) {
    return At(x, [this] { return PairResidual(); });
  }

 private:
  CameraRecord& camera_;
  RelativeResiduals residuals_;
  std::vector<double> r_;
  std::vector<double> trial_;
  std::vector<double> jacobian_;
  std::vector<double> work_;
  double cost_ = 0.0;  // sum of squares of r_
  long inFrontAt_ = -1;
  bool inFront_ = false;

  void Put(const RelativeParameters& x);

  template <typename Test>
  auto At(const RelativeParameters& x, Test&& test) -> decltype(test()) {
    const RelativeParameters evaluated = RelativeParametersOf(camera_);
    Put(x);
    const auto result = test();
    Put(evaluated);
    return result;
  }
};

// One start from x: Levenberg-Marquardt while the points are in front, then the mirror solution
// if they are not. lastCost is the sum of squares of the residuals evaluated last. False when
// stopped.
bool RefineStart(RelativeFit& fit, RelativeParameters& x, double& lastCost);

}  // namespace korvanel

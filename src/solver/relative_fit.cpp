#include "solver/relative_fit.h"

#include <cstddef>

#include "solver/forward_difference.h"
#include "solver/lanes.h"
#include "solver/small_geometry.h"

namespace korvanel {
namespace {

using namespace lanes;

constexpr int kIterations = 100;
constexpr double kStartLambda = 0.001;    // Levenberg-Marquardt damping of every start
constexpr double kConvergedStep = 0.001;  // iterations end once sum(delta^2) is below this
constexpr int kN = RelativeResiduals::kParameterCount;

double SumOfSquares(std::span<const double> v) {
  double sum = 0.0;
  for (double e : v) sum += e * e;
  return sum;
}

}  // namespace

// Every sum starts from 0.0 and runs over ascending k, as the Matrix product does. The sums are
// interleaved over k in register pairs (N(i, j), N(i, j + 1)), each lane keeping its own order;
// N is symmetric bit for bit, so the lower half is copied from the upper one.
void DampedStep(std::span<const double> jacobian, std::span<const double> r, double lambda,
                RelativeParameters& delta) {
  const std::size_t n = r.size();
  const double* c0 = jacobian.data();
  const double* c1 = c0 + n;
  const double* c2 = c1 + n;
  const double* c3 = c2 + n;
  const double* c4 = c3 + n;
  const double* c5 = c4 + n;
  double normal[kN * kN];
  double gradient[kN];
  auto put = [&normal](int i, int j, const Lanes& v) {
    normal[i * kN + j] = v[0];
    normal[i * kN + j + 1] = v[1];
  };
  {
    // Rows 1 and 2 and the gradient.
    Lanes n00{}, n02{}, n04{}, n10{}, n12{}, n14{}, g0{}, g2{}, g4{};
    for (std::size_t k = 0; k < n; ++k) {
      const Lanes j01 = {c0[k], c1[k]};
      const Lanes j23 = {c2[k], c3[k]};
      const Lanes j45 = {c4[k], c5[k]};
      const double minusR = -r[k];
      n00 += c0[k] * j01;
      n02 += c0[k] * j23;
      n04 += c0[k] * j45;
      n10 += c1[k] * j01;
      n12 += c1[k] * j23;
      n14 += c1[k] * j45;
      g0 += j01 * minusR;
      g2 += j23 * minusR;
      g4 += j45 * minusR;
    }
    put(0, 0, n00);
    put(0, 2, n02);
    put(0, 4, n04);
    put(1, 0, n10);
    put(1, 2, n12);
    put(1, 4, n14);
    const Lanes g[3] = {g0, g2, g4};
    for (int i = 0; i < kN; ++i) gradient[i] = g[i / 2][i % 2];
  }
  {
    // Rows 3 to 6 from column 3 on.
    Lanes n22{}, n24{}, n32{}, n34{}, n44{}, n54{};
    for (std::size_t k = 0; k < n; ++k) {
      const Lanes j23 = {c2[k], c3[k]};
      const Lanes j45 = {c4[k], c5[k]};
      n22 += c2[k] * j23;
      n24 += c2[k] * j45;
      n32 += c3[k] * j23;
      n34 += c3[k] * j45;
      n44 += c4[k] * j45;
      n54 += c5[k] * j45;
    }
    put(2, 2, n22);
    put(2, 4, n24);
    put(3, 2, n32);
    put(3, 4, n34);
    put(4, 4, n44);
    put(5, 4, n54);
  }
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < i; ++j) normal[i * kN + j] = normal[j * kN + i];
  const double damping = 1.0 + lambda;
  for (int i = 0; i < kN; ++i) normal[i * kN + i] = normal[i * kN + i] * damping;

  double inverse[kN * kN];
  GaussJordanInverse<kN>(normal, inverse);
  for (int i = 0; i < kN; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kN; ++j) sum += inverse[i * kN + j] * gradient[j];
    delta[i] = sum;
  }
}

RelativeFit::RelativeFit(CalcWorkspace& workspace, int ref, int newImage, CameraRecord* own)
    : camera_(own != nullptr ? *own : workspace.cameras[newImage - 1]),
      residuals_(workspace, ref, newImage, own),
      r_(static_cast<std::size_t>(residuals_.Count())),
      trial_(r_.size()),
      jacobian_(r_.size() * kN),
      work_(r_.size()) {}

RelativeFit::RelativeFit(const RelativeFit& prepared, CameraRecord& own)
    : camera_(own),
      residuals_(prepared.residuals_, own),
      r_(prepared.r_.size()),
      trial_(r_.size()),
      jacobian_(r_.size() * kN),
      work_(r_.size()) {}

bool RelativeFit::Evaluate(const RelativeParameters& x, double& cost) {
  if (!residuals_.Evaluate(x.data(), r_.data())) return false;
  cost = cost_ = SumOfSquares(r_);
  return true;
}

bool RelativeFit::Iterate(RelativeParameters& x, double& lambda, double& lastCost,
                          double& stepSquared) {
  // x was evaluated last at the start or in the previous iteration (its trial, if taken).
  if (!residuals_.EvaluateAgain(x.data())) return false;
  const double s0 = cost_;
  if (!ForwardDifferenceJacobian(residuals_, x, r_, jacobian_, work_)) return false;
  RelativeParameters delta;
  DampedStep(jacobian_, r_, lambda, delta);
  RelativeParameters trial;
  for (int k = 0; k < kN; ++k) trial[k] = x[k] + delta[k];
  if (!residuals_.Evaluate(trial.data(), trial_.data())) return false;
  const double s1 = SumOfSquares(trial_);
  lastCost = s1;
  if (s1 > s0) {
    lambda = 10.0 * lambda;
  } else {
    lambda = 0.1 * lambda;
    x = trial;
    r_.swap(trial_);
    cost_ = s1;
  }
  stepSquared = SumOfSquares(delta);
  return true;
}

bool RelativeFit::InFront() {
  if (inFrontAt_ != residuals_.Evaluations()) {
    inFront_ = residuals_.PointsInFront();
    inFrontAt_ = residuals_.Evaluations();
  }
  return inFront_;
}

void RelativeFit::Put(const RelativeParameters& x) {
  PutRelativeParameters(x.data(), camera_);
  inFrontAt_ = -1;  // the cache belongs to the evaluated camera
}

bool RefineStart(RelativeFit& fit, RelativeParameters& x, double& lastCost) {
  if (!fit.Evaluate(x, lastCost)) return false;
  double lambda = kStartLambda;

  if (fit.InFront()) {
    for (int iteration = 1; iteration <= kIterations; ++iteration) {
      double stepSquared = 0.0;
      if (!fit.Iterate(x, lambda, lastCost, stepSquared)) return false;
      // After a rejected step the camera holds the rejected trial; it is judged as evaluated.
      if (stepSquared < kConvergedStep || !fit.InFront()) break;
    }
  }
  // The other solution of the same coplanarity: the baseline reversed.
  if (!fit.InFront()) {
    x[3] = -x[3];
    x[4] = -x[4];
    x[5] = -x[5];
    if (!fit.Evaluate(x, lastCost)) return false;
  }
  return true;
}

}  // namespace korvanel

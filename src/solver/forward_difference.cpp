#include "solver/forward_difference.h"

#include <cminpack.h>

#include <array>
#include <cassert>

namespace korvanel {
namespace {

int EvaluateForMinpack(void* p, int /*m*/, int /*n*/, const double* x, double* fvec,
                       int /*iflag*/) {
  return static_cast<ResidualFunction*>(p)->Evaluate(x, fvec) ? 0 : -1;
}

}  // namespace

bool ForwardDifferenceJacobian(ResidualFunction& function, std::span<const double> x,
                               std::span<const double> r, std::span<double> jacobian,
                               std::span<double> work) {
  const int n = static_cast<int>(x.size());
  const int m = static_cast<int>(r.size());
  assert(n >= 1 && n <= kMaxForwardDifferenceParameters);
  assert(jacobian.size() >= r.size() * x.size() && work.size() >= r.size());
  // fdjac2 steps x in place and leaves the step in when the function stops it: work on a copy.
  std::array<double, kMaxForwardDifferenceParameters> stepped;
  for (int j = 0; j < n; ++j) stepped[j] = x[j];
  const int flag = fdjac2(EvaluateForMinpack, &function, m, n, stepped.data(), r.data(),
                          jacobian.data(), m, kForwardDifferenceEpsfcn, work.data());
  return flag >= 0;
}

double MachineEpsilon() {
  return dpmpar(1);
}

}  // namespace korvanel

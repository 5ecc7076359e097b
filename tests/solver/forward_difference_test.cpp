#include "solver/forward_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace korvanel {
namespace {

// f(x) = (x1^2, x1 x2, sin x2, 3), recording every point it is evaluated at; stops (returns
// false) on call number stopAt.
class Recorder : public ResidualFunction {
 public:
  static constexpr int kCount = 4;
  static void At(const double* x, double* r) {
    r[0] = x[0] * x[0];
    r[1] = x[0] * x[1];
    r[2] = std::sin(x[1]);
    r[3] = 3.0;
  }
  bool Evaluate(const double* x, double* r) override {
    calls.push_back({x[0], x[1]});
    if (static_cast<int>(calls.size()) == stopAt) return false;
    At(x, r);
    return true;
  }
  std::vector<std::vector<double>> calls;
  int stopAt = 0;
};

TEST(ForwardDifferenceTest, MachineEpsilonIsTheDoubleEpsilon) {
  EXPECT_EQ(MachineEpsilon(), DBL_EPSILON);
}

TEST(ForwardDifferenceTest, StepsEachParameterOnceAndFillsColumnMajor) {
  // x2 = 0 takes the absolute step eps, x1 the relative step eps |x1|.
  const std::vector<double> x = {3.0, 0.0};
  std::vector<double> r(Recorder::kCount);
  Recorder::At(x.data(), r.data());
  std::vector<double> jacobian(Recorder::kCount * 2, -1.0);
  std::vector<double> work(Recorder::kCount);
  Recorder f;
  ASSERT_TRUE(ForwardDifferenceJacobian(f, x, r, jacobian, work));

  const double eps = std::sqrt(std::max(1e-12, DBL_EPSILON));
  const double h[2] = {eps * 3.0, eps};
  ASSERT_EQ(f.calls.size(), 2u);
  EXPECT_EQ(f.calls[0], (std::vector<double>{3.0 + h[0], 0.0}));
  EXPECT_EQ(f.calls[1], (std::vector<double>{3.0, 0.0 + h[1]}));
  for (int j = 0; j < 2; ++j) {
    std::vector<double> stepped = x;
    stepped[j] += h[j];
    double rj[Recorder::kCount];
    Recorder::At(stepped.data(), rj);
    for (int i = 0; i < Recorder::kCount; ++i)
      EXPECT_EQ(jacobian[i + j * Recorder::kCount], (rj[i] - r[i]) / h[j]) << i << ", " << j;
  }
  // And it is the derivative: d/dx1 = (6, 0, 0, 0), d/dx2 = (0, 3, 1, 0).
  const double expected[8] = {6, 0, 0, 0, 0, 3, 1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(jacobian[k], expected[k], 1e-5) << k;
  EXPECT_EQ(x, (std::vector<double>{3.0, 0.0}));
}

TEST(ForwardDifferenceTest, StopsAtTheFirstRefusedEvaluation) {
  const std::vector<double> x = {2.0, 1.0, -1.0};
  std::vector<double> r(Recorder::kCount, 0.0);
  std::vector<double> jacobian(Recorder::kCount * 3);
  std::vector<double> work(Recorder::kCount);
  Recorder f;
  f.stopAt = 2;
  EXPECT_FALSE(ForwardDifferenceJacobian(f, x, r, jacobian, work));
  EXPECT_EQ(f.calls.size(), 2u);
  // The second call saw only its own step: the first one was taken back.
  EXPECT_EQ(f.calls[1][0], 2.0);
  EXPECT_NE(f.calls[1][1], 1.0);
}

}  // namespace
}  // namespace korvanel

#include "solver/uniform_random.h"

#include <cstdlib>
#include <vector>

namespace korvanel {

SubtractiveRandom::SubtractiveRandom(int seed) {
  // 64 bits: |seed| of INT_MIN does not fit an int.
  std::int64_t mj = std::llabs(kSeedBase - std::llabs(static_cast<std::int64_t>(seed)));
  mj %= kModulus;
  table_[55] = static_cast<std::int32_t>(mj);
  std::int32_t mk = 1;
  // Spread the seed over the table in the order 21, 42, 8, 29, ... (21 i mod 55).
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    table_[ii] = mk;
    mk = static_cast<std::int32_t>(mj) - mk;
    if (mk < 0) mk += kModulus;
    mj = table_[ii];
  }
  // Warm the table up four times over.
  for (int k = 1; k <= 4; ++k) {
    for (int i = 1; i <= 55; ++i) {
      table_[i] -= table_[1 + (i + 30) % 55];
      if (table_[i] < 0) table_[i] += kModulus;
    }
  }
  next_ = 0;
  nextLagged_ = 31;
}

double SubtractiveRandom::Next() {
  if (++next_ == 56) next_ = 1;
  if (++nextLagged_ == 56) nextLagged_ = 1;
  std::int32_t mj = table_[next_] - table_[nextLagged_];
  if (mj < 0) mj += kModulus;
  table_[next_] = mj;
  return mj * 1e-9;
}

namespace {

// Numbers given back, the next one to return last.
std::vector<double>& Returned() {
  static std::vector<double> returned;
  return returned;
}

SubtractiveRandom& Generator() {
  static SubtractiveRandom generator(-1);
  return generator;
}

}  // namespace

double UniformRandom() {
  SubtractiveRandom& generator = Generator();
  std::vector<double>& returned = Returned();
  if (!returned.empty()) {
    const double v = returned.back();
    returned.pop_back();
    return v;
  }
  return generator.Next();
}

void RestartUniformRandom() {
  Generator() = SubtractiveRandom(-1);
  Returned().clear();
}

void ReturnUniformRandom(std::span<const double> values) {
  std::vector<double>& returned = Returned();
  for (auto it = values.rbegin(); it != values.rend(); ++it) returned.push_back(*it);
}

}  // namespace korvanel

// Uniform random numbers for the initial orientation's starting positions: Knuth's subtractive
// method in the ran3 form (a lagged difference x[n] = x[n-55] - x[n-24] mod 10^9 over a table of
// 55 entries). The process keeps one generator, seeded with -1 on first use and again at the start
// of every calculation (RestartUniformRandom): a calculation's starts do not depend on the ones
// before it in the process, so the same project gives the same model every time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace korvanel {

class SubtractiveRandom {
 public:
  static constexpr std::int32_t kModulus = 1000000000;  // MBIG
  static constexpr std::int32_t kSeedBase = 161803398;  // MSEED

  // Fills the table from the seed, as ran3 does when called with a negative seed.
  explicit SubtractiveRandom(int seed);

  // Uniform in [0, 1): the next difference times 1e-9.
  double Next();

 private:
  std::array<std::int32_t, 56> table_{};  // entries 1 .. 55 are used
  int next_ = 0;
  int nextLagged_ = 31;
};

// The process-wide generator (see above): uniform in [0, 1).
double UniformRandom();

// Seeds the process-wide generator with -1 again and forgets the numbers given back.
void RestartUniformRandom();

// Gives numbers drawn from UniformRandom back, in the order they were drawn: the next draws
// return them again before the generator continues. Lets a caller draw ahead (the orientation's
// starts, evaluated several at a time) and keep the sequence of a caller who drew one at a time.
void ReturnUniformRandom(std::span<const double> values);

}  // namespace korvanel

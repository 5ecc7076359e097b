// Seeded random numbers for tests and benchmarks, the same on every machine: the standard
// distributions are each library's own algorithm, so their draws change with the build. The
// generator is SplitMix64; the calculation's own generator, which a test of the calculation's
// random starts must draw from, is SubtractiveRandom (solver/uniform_random.h).
#pragma once

#include <cstdint>

namespace korvanel::test {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

  // The next 64 bits, every pattern equally likely.
  std::uint64_t Bits() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1): the top 53 bits as the mantissa.
  double Next() { return static_cast<double>(Bits() >> 11) * 0x1.0p-53; }
  // Uniform in [-half, half).
  double Symmetric(double half = 1.0) { return (2.0 * Next() - 1.0) * half; }

 private:
  std::uint64_t state_;
};

}  // namespace korvanel::test

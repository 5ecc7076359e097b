// Two doubles in one SSE2 (or NEON) register, for the few loops of the normal equations that
// must run at the machine's speed. Each lane does what the scalar code does, in the same order
// and without contraction into fused multiply-adds, so results are the scalar loop's bits.
#pragma once

#include <cstring>

namespace korvanel {

typedef double DoublePair __attribute__((vector_size(2 * sizeof(double))));

inline DoublePair LoadPair(const double* p) {
  DoublePair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StorePair(double* p, DoublePair v) {
  std::memcpy(p, &v, sizeof v);
}

inline DoublePair SplatPair(double x) {
  return DoublePair{x, x};
}

}  // namespace korvanel

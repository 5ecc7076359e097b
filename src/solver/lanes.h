// Kernels written once for one, two or four values at a time: T = double, Lanes (two doubles in a
// vector register) or Quad (two Lanes), for the point kernels and the few loops of the normal
// equations that must run at the machine's speed. Each lane is an IEEE operation of its own,
// without contraction, so several values at a time give the bits of scalar runs.
#pragma once

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvanel {
namespace lanes {

// Lanes: two doubles operated on lane by lane (SSE2 on x86-64; elsewhere whatever the compiler
// makes of the vector extension). Kernels are templates on T = double, Lanes or Quad.

typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

template <typename T>
inline constexpr int kLaneCount = 1;
template <>
inline constexpr int kLaneCount<Lanes> = 2;

inline double Sqrt(double v) {
  return std::sqrt(v);
}
inline Lanes Sqrt(Lanes v) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(v);
#else
  return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

template <typename T>
T Load(const double* p);
template <>
inline double Load<double>(const double* p) {
  return *p;
}
template <>
inline Lanes Load<Lanes>(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(double* p, double v) {
  *p = v;
}
inline void Store(double* p, const Lanes& v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename T>
T Splat(double v);
template <>
inline double Splat<double>(double v) {
  return v;
}
template <>
inline Lanes Splat<Lanes>(double v) {
  return Lanes{v, v};
}

inline double Lane(double v, int) {
  return v;
}
inline double Lane(const Lanes& v, int k) {
  return v[k];
}
inline void SetLane(double& v, int, double value) {
  v = value;
}
inline void SetLane(Lanes& v, int k, double value) {
  v[k] = value;
}

// Four lanes as two pairs: the two halves are independent chains that the processor overlaps,
// which hides the latency of the divisions in the long dependent chains of a 3 x 3 inverse.
struct Quad {
  Lanes lo, hi;
};
template <>
inline constexpr int kLaneCount<Quad> = 4;

inline Quad operator+(const Quad& a, const Quad& b) {
  return {a.lo + b.lo, a.hi + b.hi};
}
inline Quad operator-(const Quad& a, const Quad& b) {
  return {a.lo - b.lo, a.hi - b.hi};
}
inline Quad operator*(const Quad& a, const Quad& b) {
  return {a.lo * b.lo, a.hi * b.hi};
}
inline Quad operator/(const Quad& a, const Quad& b) {
  return {a.lo / b.lo, a.hi / b.hi};
}
inline Quad operator-(const Quad& a) {
  return {-a.lo, -a.hi};
}
inline Quad operator+(const Quad& a, double b) {
  return {a.lo + b, a.hi + b};
}
inline Quad operator-(const Quad& a, double b) {
  return {a.lo - b, a.hi - b};
}
inline Quad operator-(double a, const Quad& b) {
  return {a - b.lo, a - b.hi};
}
inline Quad operator*(double a, const Quad& b) {
  return {a * b.lo, a * b.hi};
}
inline Quad operator*(const Quad& a, double b) {
  return {a.lo * b, a.hi * b};
}
inline Quad operator/(double a, const Quad& b) {
  return {a / b.lo, a / b.hi};
}
inline Quad& operator+=(Quad& a, const Quad& b) {
  return a = a + b;
}
inline Quad& operator+=(Quad& a, double b) {
  return a = a + b;
}
inline Quad Sqrt(const Quad& v) {
  return {Sqrt(v.lo), Sqrt(v.hi)};
}
template <>
inline Quad Load<Quad>(const double* p) {
  return {Load<Lanes>(p), Load<Lanes>(p + 2)};
}
template <>
inline Quad Splat<Quad>(double v) {
  return {Splat<Lanes>(v), Splat<Lanes>(v)};
}
inline double Lane(const Quad& v, int k) {
  return k < 2 ? v.lo[k] : v.hi[k - 2];
}
inline void SetLane(Quad& v, int k, double value) {
  if (k < 2)
    v.lo[k] = value;
  else
    v.hi[k - 2] = value;
}

// body.template operator()<T>(i) for i = 0 .. count - 1 in ascending order, four at a time, then
// two, then one; stops when the body returns false and returns whether it ran to the end.
template <typename Body>
inline bool ForEachPoint(int count, Body&& body) {
  int i = 0;
  for (; i + 4 <= count; i += 4)
    if (!body.template operator()<Quad>(i)) return false;
  for (; i + 2 <= count; i += 2)
    if (!body.template operator()<Lanes>(i)) return false;
  for (; i < count; ++i)
    if (!body.template operator()<double>(i)) return false;
  return true;
}

}  // namespace lanes
}  // namespace korvanel

// Fixed-size geometry written once for one value or several at a time (T = double, or the lanes
// of lanes.h): 3-vectors, their dot and cross products, and the Gauss-Jordan inverse and the
// products of small row-major matrices.
//
// Every sum starts from 0.0 and runs over ascending index, as Matrix's product does, and the
// inverse is Matrix::InvertInPlace step for step, so these and the Matrix forms round alike;
// the solver's tests compare them bit for bit. (From 0.0 rather than from the first term: the
// two differ only in the sign of a zero sum.)
#pragma once

#include "solver/lanes.h"

namespace korvanel {

template <typename T>
struct Vec3 {
  T x{};
  T y{};
  T z{};
};

// A point or direction in the solver's world frame.
using Point3 = Vec3<double>;

template <typename T>
inline Vec3<T> operator+(const Vec3<T>& a, const Vec3<T>& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <typename T>
inline Vec3<T> operator-(const Vec3<T>& a, const Vec3<T>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <typename T>
inline Vec3<T> operator*(double k, const Vec3<T>& v) {
  return {k * v.x, k * v.y, k * v.z};
}
template <typename T, typename D>
inline Vec3<T> operator/(const Vec3<T>& v, const D& d) {
  return {v.x / d, v.y / d, v.z / d};
}

// a . b; a's lanes may meet a plain b (a ray per lane against one baseline).
template <typename T, typename U>
inline T Dot(const Vec3<T>& a, const Vec3<U>& b) {
  T sum{};
  sum += a.x * b.x;
  sum += a.y * b.y;
  sum += a.z * b.z;
  return sum;
}

// a x b = (a2 b3 - a3 b2, a3 b1 - a1 b3, a1 b2 - a2 b1), as Matrix's Cross.
template <typename T>
inline Vec3<T> Cross(const Vec3<T>& a, const Vec3<T>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// |v|, the square root of Dot(v, v).
template <typename T>
inline T Norm(const Vec3<T>& v) {
  return lanes::Sqrt(Dot(v, v));
}

// Matrix::InvertInPlace on a row-major N x N array: Gauss-Jordan without row exchanges, full
// rows in both passes, the factor of each row taken before the row changes. A zero pivot gives
// non-finite elements, as there. Always inlined: the triangulations of the pair tests call it
// per point, and as a template with outside linkage it was no longer inlined there
// (bench_orientation's PointsInFront 63 -> 68 us).
template <int N, typename T>
__attribute__((always_inline)) inline void GaussJordanInverse(const T* in, T* out) {
  T a[N * N];
  T id[N * N];
#pragma GCC unroll 36
  for (int k = 0; k < N * N; ++k) {
    a[k] = in[k];
    id[k] = lanes::Splat<T>(k % (N + 1) == 0 ? 1.0 : 0.0);
  }
  // Row k += f * row j over the full rows of both matrices; f is taken before row k changes.
  auto eliminate = [&](int j, int k) __attribute__((always_inline)) {
    const T f = -a[k * N + j] / a[j * N + j];
#pragma GCC unroll 6
    for (int l = 0; l < N; ++l) {
      a[k * N + l] = a[k * N + l] + f * a[j * N + l];
      id[k * N + l] = id[k * N + l] + f * id[j * N + l];
    }
  };
#pragma GCC unroll 6
  for (int j = 0; j < N; ++j)
#pragma GCC unroll 6
    for (int k = j + 1; k < N; ++k) eliminate(j, k);
#pragma GCC unroll 6
  for (int j = N - 1; j >= 0; --j)
#pragma GCC unroll 6
    for (int k = j - 1; k >= 0; --k) eliminate(j, k);
#pragma GCC unroll 6
  for (int k = 0; k < N; ++k) {
    const T q = 1.0 / a[k * N + k];
#pragma GCC unroll 6
    for (int l = 0; l < N; ++l) out[k * N + l] = id[k * N + l] * q;
  }
}

// m v for a row-major 3 x 3 m; plain elements may multiply lanes, and v3 may be one plain
// number for all lanes.
template <typename M, typename T, typename V3 = T>
inline Vec3<T> Multiply33(const M* m, T v1, T v2, V3 v3) {
  // Row by row without a loop over an array, which kept four lanes in memory.
  auto row = [&](int i) __attribute__((always_inline)) {
    T sum{};
    sum += m[i * 3 + 0] * v1;
    sum += m[i * 3 + 1] * v2;
    sum += m[i * 3 + 2] * v3;
    return sum;
  };
  return {row(0), row(1), row(2)};
}

// c = a b for row-major 3 x 3 operands.
inline void Multiply33(const double* a, const double* b, double* c) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * b[k * 3 + j];
      c[i * 3 + j] = sum;
    }
  }
}

}  // namespace korvanel

/*
 * Computes the scale first, then solves one linear system for rotation and translation together,
 * and last turns that solution into R and t. Nothing is iterated, and bad input travels through as
 * NaN or infinity instead of being reported.
 */
#include "solver/similarity.h"

#include <cmath>
#include <limits>

namespace korvanel {

SimilarityTransform FitSimilarity(std::span<const SimilarityRow> rows) {
  SimilarityTransform result;
  const int n = static_cast<int>(rows.size());
  if (n < 2) {
    // No scale without two rows; say so the way a degenerate table would.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) result.rotation.Set(i, j, nan);
      result.translation.Set(i, 1, nan);
    }
    result.scale = nan;
    return result;
  }

  const SimilarityRow& r1 = rows[0];
  const SimilarityRow& r2 = rows[1];
  auto squared = [](double a, double b, double c) { return a * a + b * b + c * c; };
  // Ratio of the two distances: sources 2 apart and targets 6 apart give s = 3. Coinciding sources
  // divide by zero, and the non-finite s then spreads to all results.
  const double s = std::sqrt(squared(r2.tx - r1.tx, r2.ty - r1.ty, r2.tz - r1.tz) /
                             squared(r2.x - r1.x, r2.y - r1.y, r2.z - r1.z));

  // Unknowns u = (a, b, c, T1, T2, T3); three equations per row.
  Matrix a(3 * n, 6);
  Matrix y(3 * n, 1);
  for (int i = 0; i < n; ++i) {
    const SimilarityRow& r = rows[static_cast<std::size_t>(i)];
    const double px = r.tx + s * r.x;
    const double py = r.ty + s * r.y;
    const double pz = r.tz + s * r.z;
    const int e = 3 * i;
    // With p = target + s source, the x row reads -b pz + c py - T1 = s x - tx; y and z follow
    // cyclically. Cells not set here must already be zero.
    a.Set(e + 1, 2, -pz);
    a.Set(e + 1, 3, py);
    a.Set(e + 1, 4, -1.0);
    y.Set(e + 1, 1, s * r.x - r.tx);
    a.Set(e + 2, 1, pz);
    a.Set(e + 2, 3, -px);
    a.Set(e + 2, 5, -1.0);
    y.Set(e + 2, 1, s * r.y - r.ty);
    a.Set(e + 3, 1, -py);
    a.Set(e + 3, 2, px);
    a.Set(e + 3, 6, -1.0);
    y.Set(e + 3, 1, s * r.z - r.tz);
  }
  const Matrix at = a.Transpose();
  const Matrix u = (at * a).Inverse() * (at * y);

  const double ca = u.Get(1, 1), cb = u.Get(2, 1), cc = u.Get(3, 1);
  Matrix sk(3, 3);  // S, so that S v = (a, b, c) x v
  sk.Set(1, 2, -cc);
  sk.Set(1, 3, cb);
  sk.Set(2, 1, cc);
  sk.Set(2, 3, -ca);
  sk.Set(3, 1, -cb);
  sk.Set(3, 2, ca);
  Matrix identity(3, 3);
  for (int k = 1; k <= 3; ++k) identity.Set(k, k, 1.0);

  // The determinant of I - S is 1 + a^2 + b^2 + c^2, so this inverse exists for any finite
  // solution.
  const Matrix inverse = (identity - sk).Inverse();
  result.rotation = inverse * (identity + sk);
  result.translation = inverse * u.Block(4, 1, 3, 1);
  result.scale = s;
  return result;
}

}  // namespace korvanel

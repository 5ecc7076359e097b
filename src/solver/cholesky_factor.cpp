// CholeskyFactor: the point rows, each point on its own, then their subtraction from the other
// rows, then the dense other rows in place.
//
// The other rows' sums over earlier rows, h(q, j) = N(q, j) − Σₖ L(q, k)·L(j, k), are where the
// time goes: at 40 photographs × 5000 points some 4.4e8 products of the point rows' couplings.
// They are taken point by point as one update of the three rows of a point, s(q, j) =
// ((s − a₁b₁) − a₂b₂) − a₃b₃, running along contiguous columns of the triangle and of the packed
// rows, two columns per instruction; over the points the terms still arrive in ascending k, as
// in the element-by-element recurrence. Columns a point does not see are skipped, which leaves
// the triangle's rows of photographs that miss a point alone. The triangle's rows are split into
// groups of whole photographs (a fixed split, of about equal work); each group takes the points
// in that order by itself, so the groups share the threads and every value is the one a single
// thread gives.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "solver/lanes.h"
#include "solver/normal_equations.h"
#include "solver/parallel_for.h"

namespace korvanel {

using lanes::Lanes;
using lanes::Load;
using lanes::Splat;
using lanes::Store;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool BadPivot(double d) {
  return d == 0.0 || std::isnan(d);
}

bool AllFinite(const double* v, int n) {
  bool finite = true;
  for (int j = 0; j < n; ++j) finite &= std::isfinite(v[j]);
  return finite;
}

// s[j] = ((s[j] − a0·u0[j]) − a1·u1[j]) − a2·u2[j] for j = 0 .. n − 1.
[[gnu::always_inline]] inline void SubtractThreeRows(double* s, double a0, const double* u0,
                                                     double a1, const double* u1, double a2,
                                                     const double* u2, int n) {
  const Lanes p0 = Splat<Lanes>(a0), p1 = Splat<Lanes>(a1), p2 = Splat<Lanes>(a2);
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    Lanes v = Load<Lanes>(s + j);
    v = v - p0 * Load<Lanes>(u0 + j);
    v = v - p1 * Load<Lanes>(u1 + j);
    v = v - p2 * Load<Lanes>(u2 + j);
    Store(s + j, v);
  }
  for (; j < n; ++j) {
    double v = s[j];
    v = v - a0 * u0[j];
    v = v - a1 * u1[j];
    v = v - a2 * u2[j];
    s[j] = v;
  }
}

// s[j] = s[j] − a·u[j] for j = 0 .. n − 1.
void SubtractRow(double* s, double a, const double* u, int n) {
  const Lanes p = Splat<Lanes>(a);
  int j = 0;
  for (; j + 2 <= n; j += 2) Store(s + j, Load<Lanes>(s + j) - p * Load<Lanes>(u + j));
  for (; j < n; ++j) s[j] = s[j] - a * u[j];
}

// Groups of whole blocks of the other rows, consecutive, of about equal products in the points'
// subtraction: per point seeing a column, the packed columns from it on.
std::vector<int> RowGroups(const NormalStructure& s) {
  constexpr int kGroups = 16;
  const int blocks = static_cast<int>(s.blockBegin.size()) - 1;
  std::vector<double> work(static_cast<std::size_t>(blocks), 0.0);
  for (int b = 0; b < blocks; ++b) {
    const int width = s.blockBegin[b + 1] - s.blockBegin[b];
    for (int e = s.blockEntryBegin[b]; e < s.blockEntryBegin[b + 1]; ++e)
      for (int t = 0; t < width; ++t) work[b] += s.width[s.entryPoint[e]] - s.entryPacked[e] - t;
  }
  return s.GroupsOfBlocks(work, kGroups);
}

// Sets element (min(a, b), max(a, b)) of the Q x Q triangle to NaN.
void SpoilPair(double* others, int q, int a, int b) {
  others[static_cast<std::size_t>(std::min(a, b)) * q + std::max(a, b)] = kNaN;
}

}  // namespace

double CompressedFactor::Get(int j, int i) const {
  const NormalStructure& s = *structure_;
  assert(i >= 1 && i <= s.parameters && j >= 1 && j <= Width());
  if (i <= s.pointParameters) {
    const int point = (i - 1) / 3;
    const int r = (i - 1) % 3;
    if (j <= 3) {
      if (j - 1 <= r) return 0.0;
      return point_[3 * point + (r == 0 ? j - 2 : 2)];  // U12 U13 | U23
    }
    const int index = s.PackedIndex(point, j - 4);
    if (index < 0) return spoilt_[i - 1] ? kNaN : 0.0;
    return coupling_[s.couplingBegin[point] + r * s.width[point] + index];
  }
  const int a = i - s.pointParameters - 1;
  if (j - 4 <= a) return 0.0;
  return upper_[static_cast<std::size_t>(a) * s.others + (j - 4)];
}

void CholeskyFactor(const CompressedNormalMatrix& nc, CompressedFactor& l, Matrix& d) {
  assert(nc.structure_);
  const NormalStructure& s = *nc.structure_;
  const int p = s.pointParameters;
  const int q = s.others;
  if (l.structure_ != nc.structure_) {
    l.structure_ = nc.structure_;
    l.point_.assign(3 * static_cast<std::size_t>(s.points), 0.0);
    l.coupling_.assign(s.couplingBegin.back(), 0.0);
    l.upper_.assign(static_cast<std::size_t>(q) * q, 0.0);
    l.lower_.assign(static_cast<std::size_t>(q) * q, 0.0);
    l.spoilt_.assign(p, 0);
    l.groupBegin_ = RowGroups(s);
  }
  if (d.Rows() != s.parameters || d.Cols() != 1) d = Matrix(s.parameters, 1);
  double* dv = d.data();
  double* others = l.upper_.data();
  std::copy(nc.others_.begin(), nc.others_.end(), l.upper_.begin());

  // Each point's rows of U from its own rows of N.
  l.needsSpoil_.resize(s.points);
  ParallelRanges(s.points, kPointsPerPiece, [&](int firstPoint, int endPoint, int) {
    for (int point = firstPoint; point < endPoint; ++point) {
      const int n = s.width[point];
      const double* nb = nc.point_.data() + 6 * point;
      const double* n0 = nc.coupling_.data() + s.couplingBegin[point];
      const double* n1 = n0 + n;
      const double* n2 = n1 + n;
      double* u = l.point_.data() + 3 * point;
      double* l0 = l.coupling_.data() + s.couplingBegin[point];
      double* l1 = l0 + n;
      double* l2 = l1 + n;
      double* dp = dv + 3 * point;

      // Row s: nothing earlier in the block.
      dp[0] = std::sqrt(nb[0]);
      u[0] = nb[1] / dp[0];
      u[1] = nb[2] / dp[0];
      for (int j = 0; j < n; ++j) l0[j] = n0[j] / dp[0];
      // Row s + 1: minus row s.
      dp[1] = std::sqrt(nb[3] - u[0] * u[0]);
      u[2] = (nb[4] - u[1] * u[0]) / dp[1];
      for (int j = 0; j < n; ++j) l1[j] = (n1[j] - l0[j] * u[0]) / dp[1];
      // Row s + 2: minus rows s and s + 1.
      dp[2] = std::sqrt((nb[5] - u[1] * u[1]) - u[2] * u[2]);
      for (int j = 0; j < n; ++j) l2[j] = ((n2[j] - l0[j] * u[1]) - l1[j] * u[2]) / dp[2];

      // The unstored couplings of a row are (0 − Σ 0·L(p, k)) / D(i) in the dense layout: NaN
      // once a pivot is 0 or NaN, or an earlier row of the block is non-finite where it meets
      // them.
      unsigned char* spoilt = l.spoilt_.data() + 3 * point;
      const unsigned char* nSpoilt = nc.spoilt_.data() + 3 * point;
      spoilt[0] = nSpoilt[0] || BadPivot(dp[0]);
      spoilt[1] = nSpoilt[1] || spoilt[0] || !std::isfinite(u[0]) || BadPivot(dp[1]);
      spoilt[2] = nSpoilt[2] || spoilt[0] || spoilt[1] || !std::isfinite(u[1]) ||
                  !std::isfinite(u[2]) || BadPivot(dp[2]);
      l.needsSpoil_[point] = 0;
      for (int r = 0; r < 3; ++r)
        if (spoilt[r] || !AllFinite(l0 + static_cast<std::size_t>(r) * n, n))
          l.needsSpoil_[point] = 1;
    }
  });

  // Subtract the points' rows from the other rows, each group of rows on its own: every point
  // ascending, over the columns it sees from there on.
  const int groups = static_cast<int>(l.groupBegin_.size()) - 1;
  ParallelFor(groups, [&](int group, int) {
    const int groupFirst = l.groupBegin_[group], groupEnd = l.groupBegin_[group + 1];
    for (int point = 0; point < s.points; ++point) {
      const int n = s.width[point];
      const double* l0 = l.coupling_.data() + s.couplingBegin[point];
      const double* l1 = l0 + n;
      const double* l2 = l1 + n;
      const int g1 = s.segmentBegin[point + 1];
      for (int ga = s.segmentBegin[point]; ga < g1; ++ga) {
        const NormalStructure::Segment& a = s.segments[ga];
        if (a.column >= groupEnd) break;
        const int first = std::max(a.column, groupFirst);
        const int end = std::min(a.column + a.length, groupEnd);
        for (int column = first; column < end; ++column) {
          const int t = column - a.column;
          const int pa = a.packed + t;
          double* row = others + static_cast<std::size_t>(column) * q;
          SubtractThreeRows(row + column, l0[pa], l0 + pa, l1[pa], l1 + pa, l2[pa], l2 + pa,
                            a.length - t);
          for (int gb = ga + 1; gb < g1; ++gb) {
            const NormalStructure::Segment& b = s.segments[gb];
            SubtractThreeRows(row + b.column, l0[pa], l0 + b.packed, l1[pa], l1 + b.packed, l2[pa],
                              l2 + b.packed, b.length);
          }
        }
      }
    }
  });

  // The dense layout's products of an unstored coupling with anything non-finite are NaN.
  for (int point = 0; point < s.points; ++point) {
    if (!l.needsSpoil_[point]) continue;
    const int n = s.width[point];
    const double* l0 = l.coupling_.data() + s.couplingBegin[point];
    const unsigned char* spoilt = l.spoilt_.data() + 3 * point;
    const double* rows[3] = {l0, l0 + n, l0 + 2 * static_cast<std::size_t>(n)};
    for (int r = 0; r < 3; ++r) {
      if (!spoilt[r] && AllFinite(rows[r], n)) continue;
      for (int c = 0; c < q; ++c) {
        const int pc = s.PackedIndex(point, c);
        if (pc >= 0 && !spoilt[r] && std::isfinite(rows[r][pc])) continue;
        for (int j = 0; j < q; ++j) {
          const int pj = s.PackedIndex(point, j);
          if (pc < 0 || pj < 0) {
            if (spoilt[r] || (pc >= 0 && !std::isfinite(rows[r][pc])) ||
                (pj >= 0 && !std::isfinite(rows[r][pj])))
              SpoilPair(others, q, c, j);
          }
        }
      }
    }
  }

  // Other rows, dense, right-looking: row a of U, then subtract it from the rows below.
  for (int a = 0; a < q; ++a) {
    double* row = others + static_cast<std::size_t>(a) * q;
    const double da = std::sqrt(row[a]);
    dv[p + a] = da;
    row[a] = 0.0;
    for (int j = a + 1; j < q; ++j) row[j] = row[j] / da;
    for (int b = a + 1; b < q; ++b)
      SubtractRow(others + static_cast<std::size_t>(b) * q + b, row[b], row + b, q - b);
  }
  for (int a = 0; a < q; ++a)
    for (int k = 0; k < a; ++k)
      l.lower_[static_cast<std::size_t>(a) * q + k] = others[static_cast<std::size_t>(k) * q + a];
}

}  // namespace korvanel

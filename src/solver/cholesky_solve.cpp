// CholeskySolve and the diagonal of N⁻¹.
//
// A solve with eᵢ has exact zeros in y(1 .. i − 1) and, among the point rows, beyond i's own
// block, so only element i of x is wanted: the forward pass starts at i and, in the other rows, at
// the first column i's point sees; the back pass stops there and ends in i's block. That leaves
// about (Q − start)² products per parameter instead of a full solve, ~1 % at 40 × 5000. Eight
// unit vectors go through the dense other rows together, one lane each, so the sums of each
// stay in their own order while the instructions work on pairs of lanes. The batches are
// independent and share the threads.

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

// Batches of eight unit solves per piece of the parallel sweep.
constexpr int kBatchGrain = 4;

bool BadPivot(double d) {
  return d == 0.0 || std::isnan(d);
}

// The eight unit solves' values of one row as four register pairs, spelt out so that they stay in
// registers.
struct EightSolves {
  Lanes a, b, c, d;
};

EightSolves LoadSolves(const double* p) {
  return {Load<Lanes>(p), Load<Lanes>(p + 2), Load<Lanes>(p + 4), Load<Lanes>(p + 6)};
}

void StoreSolves(double* p, const EightSolves& v) {
  Store(p, v.a);
  Store(p + 2, v.b);
  Store(p + 4, v.c);
  Store(p + 6, v.d);
}

// v − s·w[lane], one scalar s for all lanes.
EightSolves SubtractScaled(EightSolves v, Lanes s, const double* w) {
  v.a = v.a - s * Load<Lanes>(w);
  v.b = v.b - s * Load<Lanes>(w + 2);
  v.c = v.c - s * Load<Lanes>(w + 4);
  v.d = v.d - s * Load<Lanes>(w + 6);
  return v;
}

// v − w[lane]·u[lane].
EightSolves SubtractProduct(EightSolves v, const double* w, const EightSolves& u) {
  v.a = v.a - Load<Lanes>(w) * u.a;
  v.b = v.b - Load<Lanes>(w + 2) * u.b;
  v.c = v.c - Load<Lanes>(w + 4) * u.c;
  v.d = v.d - Load<Lanes>(w + 6) * u.d;
  return v;
}

EightSolves Divide(EightSolves v, Lanes s) {
  return {v.a / s, v.b / s, v.c / s, v.d / s};
}

}  // namespace

bool CholeskySolve(const CompressedFactor& l, const Matrix& d, const Matrix& b, Matrix& x) {
  assert(l.structure_);
  const NormalStructure& s = *l.structure_;
  const int p = s.pointParameters;
  const int q = s.others;
  assert(b.Rows() == s.parameters && b.Cols() == 1 && d.Rows() == s.parameters);
  if (&x != &b) x = b;
  double* y = x.data();
  double* yo = y + p;
  const double* dv = d.data();
  const double* dvo = dv + p;

  // Forward, point rows: only the block's earlier rows, k = i − 1 down to s. The solve stops at
  // the first bad pivot, which leaves the rows before it solved and none after.
  const int firstBad = static_cast<int>(std::find_if(dv, dv + p, BadPivot) - dv);
  ParallelRanges(firstBad / 3, kPointsPerPiece, [&](int firstPoint, int endPoint, int) {
    for (int point = firstPoint; point < endPoint; ++point) {
      const double* u = l.point_.data() + 3 * point;
      double* yb = y + 3 * point;
      const double* db = dv + 3 * point;
      yb[0] = yb[0] / db[0];
      const double t1 = yb[1] - u[0] * yb[0];
      yb[1] = t1 / db[1];
      const double t2 = (yb[2] - u[2] * yb[1]) - u[1] * yb[0];
      yb[2] = t2 / db[2];
    }
  });
  if (firstBad < p) {
    double* yb = y + firstBad / 3 * 3;
    const double* u = l.point_.data() + firstBad / 3 * 3;
    const double* db = dv + firstBad / 3 * 3;
    if (firstBad % 3 == 0) return true;
    yb[0] = yb[0] / db[0];
    if (firstBad % 3 == 1) return true;
    yb[1] = (yb[1] - u[0] * yb[0]) / db[1];
    return true;
  }

  // Forward, other rows: earlier other rows, then the point rows P down to 1.
  for (int a = 0; a < q; ++a) {
    double t = yo[a];
    const double* lt = l.lower_.data() + static_cast<std::size_t>(a) * q;
    for (int k = a - 1; k >= 0; --k) t -= lt[k] * yo[k];
    const int block = s.blockOfColumn[a];
    const int offset = a - s.blockBegin[block];
    for (int e = s.blockEntryBegin[block + 1] - 1; e >= s.blockEntryBegin[block]; --e) {
      const int point = s.entryPoint[e];
      const int n = s.width[point];
      const double* c = l.coupling_.data() + s.couplingBegin[point] + s.entryPacked[e] + offset;
      const double* yb = y + 3 * point;
      t -= c[2 * n] * yb[2];
      t -= c[n] * yb[1];
      t -= c[0] * yb[0];
    }
    if (BadPivot(dvo[a])) return true;
    yo[a] = t / dvo[a];
  }

  // Back, other rows: j ascending over the later other rows.
  for (int a = q - 1; a >= 0; --a) {
    double t = yo[a];
    const double* u = l.upper_.data() + static_cast<std::size_t>(a) * q;
    for (int j = a + 1; j < q; ++j) t -= u[j] * yo[j];
    if (BadPivot(dvo[a])) return true;
    yo[a] = t / dvo[a];
  }

  // Back, point rows: the other parameters the point sees, then the later rows of its block.
  // Every pivot passed the forward test.
  ParallelRanges(s.points, kPointsPerPiece, [&](int firstPoint, int endPoint, int) {
    for (int point = firstPoint; point < endPoint; ++point) {
      const int n = s.width[point];
      const double* c0 = l.coupling_.data() + s.couplingBegin[point];
      const double* c1 = c0 + n;
      const double* c2 = c1 + n;
      double* yb = y + 3 * point;
      double t0 = yb[0], t1 = yb[1], t2 = yb[2];
      for (int g = s.segmentBegin[point]; g < s.segmentBegin[point + 1]; ++g) {
        const NormalStructure::Segment& seg = s.segments[g];
        const double* xs = yo + seg.column;
        for (int j = 0; j < seg.length; ++j) {
          t0 -= c0[seg.packed + j] * xs[j];
          t1 -= c1[seg.packed + j] * xs[j];
          t2 -= c2[seg.packed + j] * xs[j];
        }
      }
      const double* u = l.point_.data() + 3 * point;
      const double* db = dv + 3 * point;
      yb[2] = t2 / db[2];
      t1 -= u[2] * yb[2];
      yb[1] = t1 / db[1];
      t0 -= u[0] * yb[1];
      t0 -= u[1] * yb[2];
      yb[0] = t0 / db[0];
    }
  });
  return false;
}

bool CholeskyInverseDiagonal(const CompressedFactor& l, const Matrix& d, Matrix& q) {
  assert(l.structure_);
  const NormalStructure& s = *l.structure_;
  const int f = s.parameters;
  const int p = s.pointParameters;
  const int nq = s.others;
  if (q.Rows() != f || q.Cols() != 1) q = Matrix(f, 1);
  const double* dv = d.data();
  const double* dvo = dv + p;
  // Every unit solve runs its forward pass over all of D and stops at the first bad pivot.
  if (std::any_of(dv, dv + f, BadPivot)) {
    std::fill(q.data(), q.data() + f, std::numeric_limits<double>::quiet_NaN());
    return true;
  }

  constexpr int kSolves = 8;
  // Per thread: per other row a, one value per lane: y, then x in place; and the lanes' point
  // rows as dense columns, L(a, s + r) or 0 where the point does not see a.
  const std::size_t yxSize = static_cast<std::size_t>(nq) * kSolves;
  const std::size_t colsSize = 3 * yxSize;
  std::vector<double> scratch(static_cast<std::size_t>(KernelThreads()) * (yxSize + colsSize));

  const int batches = (f + kSolves - 1) / kSolves;
  ParallelRanges(batches, kBatchGrain, [&](int firstBatch, int endBatch, int worker) {
    double* yx = scratch.data() + static_cast<std::size_t>(worker) * (yxSize + colsSize);
    double* cols = yx + yxSize;
    auto col = [&](int r, int a) {
      return cols + (static_cast<std::size_t>(r) * nq + a) * kSolves;
    };
    for (int first = firstBatch * kSolves; first < endBatch * kSolves; first += kSolves) {
      int param[kSolves];
      int start = nq;
      // Lane constants: y of the block rows, U12 U13 U23 and D of the block (1 for other lanes).
      double yb[3][kSolves] = {}, ub[3][kSolves] = {}, db[3][kSolves];
      double rhs[kSolves];
      int rhsRow[kSolves];
      for (int lane = 0; lane < kSolves; ++lane) {
        const int i = std::min(first + lane, f - 1);
        param[lane] = i;
        rhsRow[lane] = -1;
        rhs[lane] = 0.0;
        for (int r = 0; r < 3; ++r) db[r][lane] = 1.0;
        if (i >= p) {
          rhsRow[lane] = i - p;
          start = std::min(start, i - p);
          continue;
        }
        const int point = i / 3;
        const int r0 = i % 3;
        const double* u = l.point_.data() + 3 * point;
        const double* dp = dv + 3 * point;
        for (int r = 0; r < 3; ++r) db[r][lane] = dp[r];
        ub[0][lane] = u[0];
        ub[1][lane] = u[1];
        ub[2][lane] = u[2];
        // Forward in the block from row i, whose right-hand side is 1.
        double y0 = 0.0, y1 = 0.0, y2 = 0.0;
        if (r0 == 0) {
          y0 = 1.0 / dp[0];
          y1 = (0.0 - u[0] * y0) / dp[1];
          y2 = ((0.0 - u[2] * y1) - u[1] * y0) / dp[2];
        } else if (r0 == 1) {
          y1 = 1.0 / dp[1];
          y2 = (0.0 - u[2] * y1) / dp[2];
        } else {
          y2 = 1.0 / dp[2];
        }
        yb[0][lane] = y0;
        yb[1][lane] = y1;
        yb[2][lane] = y2;
        if (s.segmentBegin[point] < s.segmentBegin[point + 1])
          start = std::min(start, s.segments[s.segmentBegin[point]].column);
      }

      // Dense columns of the point lanes, for rows start .. Q − 1.
      for (int r = 0; r < 3; ++r)
        std::fill(col(r, start), col(r, 0) + static_cast<std::size_t>(nq) * kSolves, 0.0);
      for (int lane = 0; lane < kSolves; ++lane) {
        const int i = param[lane];
        if (i >= p) continue;
        const int point = i / 3;
        const int n = s.width[point];
        const double* c = l.coupling_.data() + s.couplingBegin[point];
        for (int r = i % 3; r < 3; ++r)
          for (int g = s.segmentBegin[point]; g < s.segmentBegin[point + 1]; ++g) {
            const NormalStructure::Segment& seg = s.segments[g];
            for (int j = 0; j < seg.length; ++j)
              col(r, seg.column + j)[lane] = c[static_cast<std::size_t>(r) * n + seg.packed + j];
          }
      }

      const EightSolves y0 = LoadSolves(yb[0]), y1 = LoadSolves(yb[1]), y2 = LoadSolves(yb[2]);

      // Forward over the other rows from start: earlier other rows k = a − 1 down to start, then
      // the lane's block rows s + 2, s + 1, s.
      for (int a = start; a < nq; ++a) {
        for (int lane = 0; lane < kSolves; ++lane) rhs[lane] = rhsRow[lane] == a ? 1.0 : 0.0;
        EightSolves t = LoadSolves(rhs);
        const double* lt = l.lower_.data() + static_cast<std::size_t>(a) * nq;
        for (int k = a - 1; k >= start; --k)
          t = SubtractScaled(t, Splat<Lanes>(lt[k]), yx + static_cast<std::size_t>(k) * kSolves);
        t = SubtractProduct(t, col(2, a), y2);
        t = SubtractProduct(t, col(1, a), y1);
        t = SubtractProduct(t, col(0, a), y0);
        StoreSolves(yx + static_cast<std::size_t>(a) * kSolves, Divide(t, Splat<Lanes>(dvo[a])));
      }

      // Back over the other rows down to start: later other rows j ascending.
      for (int a = nq - 1; a >= start; --a) {
        double* ya = yx + static_cast<std::size_t>(a) * kSolves;
        EightSolves t = LoadSolves(ya);
        const double* u = l.upper_.data() + static_cast<std::size_t>(a) * nq;
        for (int j = a + 1; j < nq; ++j)
          t = SubtractScaled(t, Splat<Lanes>(u[j]), yx + static_cast<std::size_t>(j) * kSolves);
        StoreSolves(ya, Divide(t, Splat<Lanes>(dvo[a])));
      }

      // Back in the point lanes' blocks: the other parameters, then the later rows of the block.
      EightSolves t0 = y0, t1 = y1, t2 = y2;
      for (int j = start; j < nq; ++j) {
        const EightSolves xj = LoadSolves(yx + static_cast<std::size_t>(j) * kSolves);
        t0 = SubtractProduct(t0, col(0, j), xj);
        t1 = SubtractProduct(t1, col(1, j), xj);
        t2 = SubtractProduct(t2, col(2, j), xj);
      }
      double tb[3][kSolves], xb[3][kSolves];
      StoreSolves(tb[0], t0);
      StoreSolves(tb[1], t1);
      StoreSolves(tb[2], t2);
      for (int h = 0; h < kSolves; h += 2) {
        const Lanes x2 = Load<Lanes>(tb[2] + h) / Load<Lanes>(db[2] + h);
        const Lanes x1 =
            (Load<Lanes>(tb[1] + h) - Load<Lanes>(ub[2] + h) * x2) / Load<Lanes>(db[1] + h);
        Lanes x0 = Load<Lanes>(tb[0] + h) - Load<Lanes>(ub[0] + h) * x1;
        x0 = (x0 - Load<Lanes>(ub[1] + h) * x2) / Load<Lanes>(db[0] + h);
        Store(xb[0] + h, x0);
        Store(xb[1] + h, x1);
        Store(xb[2] + h, x2);
      }

      for (int lane = 0; lane < kSolves && first + lane < f; ++lane) {
        const int i = param[lane];
        q.data()[i] =
            i < p ? xb[i % 3][lane] : yx[static_cast<std::size_t>(i - p) * kSolves + lane];
      }
    }
  });
  return false;
}

}  // namespace korvanel

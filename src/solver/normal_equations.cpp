#include "solver/normal_equations.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "solver/parallel_for.h"

namespace korvanel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index of (r, c), r <= c, in the upper triangle N11 N12 N13 N22 N23 N33 of a point block.
constexpr int kTriangle[3][3] = {{0, 1, 2}, {-1, 3, 4}, {-1, -1, 5}};

// Groups of whole blocks of the other columns, consecutive, of about equal products in the
// normal matrix: a block's rows times its width times the columns from it to its rows' end.
std::vector<int> ColumnGroups(const NormalStructure& s) {
  constexpr int kGroups = 4;
  const int blocks = static_cast<int>(s.blockBegin.size()) - 1;
  std::vector<double> work(static_cast<std::size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    const double width = s.blockBegin[b + 1] - s.blockBegin[b];
    work[b] = (s.blockRowBegin[b + 1] - s.blockRowBegin[b]) * width * (width + 3.0);
  }
  return s.GroupsOfBlocks(work, kGroups);
}

// Overwrites finite elements only, so an infinity or NaN that the sums produced stays as it is.
void SpoilFinite(double* v, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j)
    if (std::isfinite(v[j])) v[j] = kNaN;
}

}  // namespace

// Row 5, column 3 gives point 1, r = 1 and triangle slot 4, hence point_[10], the N23 of the
// second point. Row 5, column 1 lies below the diagonal and reads 0.
double CompressedNormalMatrix::Get(int row, int column) const {
  const NormalStructure& s = *structure_;
  assert(row >= 1 && row <= s.parameters && column >= 1 && column <= Width());
  if (row <= s.pointParameters) {
    const int point = (row - 1) / 3;
    const int r = (row - 1) % 3;
    if (column <= 3) return column - 1 < r ? 0.0 : point_[6 * point + kTriangle[r][column - 1]];
    const int index = s.PackedIndex(point, column - 4);
    if (index < 0) return spoilt_[row - 1] ? kNaN : 0.0;
    // The point's three packed rows follow one another, each width[point] long, so r selects the
    // row.
    return coupling_[s.couplingBegin[point] + r * s.width[point] + index];
  }
  const int a = row - s.pointParameters - 1;
  // Columns 1 to 3 make column - 4 negative, so they return here too, before the index arithmetic
  // turns unsigned.
  if (column - 4 < a) return 0.0;
  return others_[static_cast<std::size_t>(a) * s.others + (column - 4)];
}

void BuildGradient(const CompressedJacobian& jc, const Matrix& m, Matrix& g) {
  const int f = jc.Parameters();
  const int p = jc.PointParameters();
  const int e = jc.Rows();
  assert(e == 0 || (m.Rows() >= e && m.Cols() == 1));
  if (g.Rows() != f || g.Cols() != 1) g = Matrix(f, 1);
  double* out = g.data();
  std::fill(out, out + f, 0.0);

  ParallelRanges(p / 3, kPointsPerPiece, [&](int firstPoint, int endPoint, int) {
    for (int point = firstPoint; point < endPoint; ++point) {
      const CompressedJacobian::RowSpan span = jc.PointRows(point);
      double g0 = 0.0, g1 = 0.0, g2 = 0.0;
      for (int k = span.first; k < span.last; ++k) {
        const double* v = jc.RowValues(k).data();
        const double mk = m.data()[k - 1];
        g0 += v[0] * mk;
        g1 += v[1] * mk;
        g2 += v[2] * mk;
      }
      out[3 * point] = g0;
      out[3 * point + 1] = g1;
      out[3 * point + 2] = g2;
    }
  });

  double* other = out + p;
  bool spoilt = false;
  for (int k = 1; k <= e; ++k) {
    const double mk = m.data()[k - 1];
    if (!std::isfinite(mk)) spoilt = true;
    const double* v = jc.RowValues(k).data() + 3;
    for (const ColumnRange& r : jc.RowRanges(k)) {
      double* o = other + (r.first - 4);
      for (int t = 0; t < r.count; ++t) o[t] += v[t] * mk;
      v += r.count;
    }
  }
  // The dense layout multiplies a non-finite m(k) by the zeros of row k too.
  if (spoilt) SpoilFinite(other, static_cast<std::size_t>(f - p));
}

// damped must be a different object from nc, since its vectors are assigned from nc's ranges.
void DampNormalMatrix(const CompressedNormalMatrix& nc, double lambda,
                      CompressedNormalMatrix& damped, Matrix& diagonal) {
  damped.structure_ = nc.structure_;
  damped.point_.assign(nc.point_.begin(), nc.point_.end());
  damped.coupling_.assign(nc.coupling_.begin(), nc.coupling_.end());
  damped.others_.assign(nc.others_.begin(), nc.others_.end());
  damped.spoilt_.assign(nc.spoilt_.begin(), nc.spoilt_.end());
  // The scratch arrays need the right size but not the contents: BuildNormalMatrix writes them
  // before reading. It would not allocate them itself if damped were passed to it with an
  // unchanged structure id.
  damped.packedOf_.resize(nc.packedOf_.size());
  damped.spoiltColumn_.resize(nc.spoiltColumn_.size());
  const int f = nc.Parameters();
  if (diagonal.Rows() != f || diagonal.Cols() != 1) diagonal = Matrix(f, 1);
  const int points = nc.PointParameters() / 3;
  for (int point = 0; point < points; ++point) {
    for (int r = 0; r < 3; ++r) {
      double& value = damped.point_[6 * point + kTriangle[r][r]];
      // The undamped value is saved before the scaling: with lambda = 0.001 and a diagonal of
      // 2000, diagonal receives 2000 and the matrix 2002. A zero diagonal element stays zero for
      // any finite lambda.
      diagonal.data()[3 * point + r] = value;
      value += lambda * value;
    }
  }
  const int q = nc.structure_ ? nc.structure_->others : 0;
  for (int a = 0; a < q; ++a) {
    double& value = damped.others_[static_cast<std::size_t>(a) * q + a];
    diagonal.data()[nc.PointParameters() + a] = value;
    value += lambda * value;
  }
}

void BuildNormalMatrix(const CompressedJacobian& jc, CompressedNormalMatrix& nc) {
  if (!nc.structure_ || nc.structure_->jacobianId != jc.StructureId()) {
    nc.structure_ = NormalStructure::Build(jc);
    const NormalStructure& s = *nc.structure_;
    nc.point_.assign(6 * static_cast<std::size_t>(s.points), 0.0);
    nc.coupling_.assign(s.couplingBegin.back(), 0.0);
    nc.others_.assign(static_cast<std::size_t>(s.others) * s.others, 0.0);
    nc.spoilt_.assign(s.pointParameters, 0);
    nc.spoiltColumn_.assign(s.others, 0);
    nc.groupBegin_ = ColumnGroups(s);
  }
  const NormalStructure& s = *nc.structure_;
  const int q = s.others;
  double* others = nc.others_.data();
  nc.packedOf_.resize(static_cast<std::size_t>(KernelThreads()) * q);

  // Point rows: the point block and the coupling over the point's own rows.
  auto pointRows = [&](int firstPoint, int endPoint, int worker) {
    int* packedOf = nc.packedOf_.data() + static_cast<std::size_t>(worker) * q;
    for (int point = firstPoint; point < endPoint; ++point) {
      double* nb = nc.point_.data() + 6 * point;
      std::fill(nb, nb + 6, 0.0);
      const int n = s.width[point];
      double* c0 = nc.coupling_.data() + s.couplingBegin[point];
      double* c1 = c0 + n;
      double* c2 = c1 + n;
      std::fill(c0, c0 + 3 * static_cast<std::size_t>(n), 0.0);
      for (int g = s.segmentBegin[point]; g < s.segmentBegin[point + 1]; ++g)
        for (int t = 0; t < s.segments[g].length; ++t)
          packedOf[s.segments[g].column + t] = s.segments[g].packed + t;

      bool bad0 = false, bad1 = false, bad2 = false;
      const CompressedJacobian::RowSpan span = jc.PointRows(point);
      for (int k = span.first; k < span.last; ++k) {
        const double* v = jc.RowValues(k).data();
        const double a0 = v[0], a1 = v[1], a2 = v[2];
        bad0 |= !std::isfinite(a0);
        bad1 |= !std::isfinite(a1);
        bad2 |= !std::isfinite(a2);
        nb[0] += a0 * a0;
        nb[1] += a0 * a1;
        nb[2] += a0 * a2;
        nb[3] += a1 * a1;
        nb[4] += a1 * a2;
        nb[5] += a2 * a2;
        v += 3;
        for (const ColumnRange& r : jc.RowRanges(k)) {
          const int base = packedOf[r.first - 4];
          for (int t = 0; t < r.count; ++t) {
            c0[base + t] += v[t] * a0;
            c1[base + t] += v[t] * a1;
            c2[base + t] += v[t] * a2;
          }
          v += r.count;
        }
      }
      // A non-finite derivative of a coordinate meets, in the dense layout, the zeros of its row
      // in every column: the whole coupling row of that coordinate is non-finite there.
      const bool bad[3] = {bad0, bad1, bad2};
      for (int r = 0; r < 3; ++r) {
        nc.spoilt_[3 * point + r] = bad[r];
        if (bad[r]) SpoilFinite(c0 + static_cast<std::size_t>(r) * n, n);
      }
    }
  };

  // Other rows: the dense upper triangle, summed over every row k ascending. Each group of
  // columns walks the rows on its own, in storage order, and adds to its own rows of the triangle.
  auto otherRows = [&](int group) {
    const int groupFirst = nc.groupBegin_[group], groupEnd = nc.groupBegin_[group + 1];
    for (int c = groupFirst; c < groupEnd; ++c) {
      std::fill(others + static_cast<std::size_t>(c) * q,
                others + static_cast<std::size_t>(c + 1) * q, 0.0);
      nc.spoiltColumn_[c] = 0;
    }
    for (int k = 1; k <= jc.Rows(); ++k) {
      const double* va = jc.RowValues(k).data() + 3;
      const std::span<const ColumnRange> ranges = jc.RowRanges(k);
      for (std::size_t ia = 0; ia < ranges.size(); ++ia) {
        const int ca = ranges[ia].first - 4;
        const int count = ranges[ia].count;
        // The range's columns in this group.
        const int from = std::max(0, groupFirst - ca), to = std::min(count, groupEnd - ca);
        for (int t = from; t < to; ++t) {
          const double x = va[t];
          if (!std::isfinite(x)) nc.spoiltColumn_[ca + t] = 1;
          double* row = others + static_cast<std::size_t>(ca + t) * q;
          for (int u = t; u < count; ++u) row[ca + u] += va[u] * x;
          const double* vb = va + count;
          for (std::size_t ib = ia + 1; ib < ranges.size(); ++ib) {
            const int cb = ranges[ib].first - 4;
            for (int u = 0; u < ranges[ib].count; ++u) row[cb + u] += vb[u] * x;
            vb += ranges[ib].count;
          }
        }
        va += count;
      }
    }
  };

  // The groups first, so that the longest pieces start first; then the points.
  const int groups = static_cast<int>(nc.groupBegin_.size()) - 1;
  const int pointPieces = (s.points + kPointsPerPiece - 1) / kPointsPerPiece;
  ParallelFor(groups + pointPieces, [&](int piece, int worker) {
    if (piece < groups) return otherRows(piece);
    const int first = (piece - groups) * kPointsPerPiece;
    pointRows(first, std::min(s.points, first + kPointsPerPiece), worker);
  });

  // A non-finite derivative by parameter c meets the zeros of its row in every other column.
  for (int c = 0; c < q; ++c) {
    if (!nc.spoiltColumn_[c]) continue;
    for (int j = 0; j < q; ++j) {
      double& v = others[static_cast<std::size_t>(std::min(c, j)) * q + std::max(c, j)];
      if (std::isfinite(v)) v = kNaN;
    }
  }
}

}  // namespace korvanel

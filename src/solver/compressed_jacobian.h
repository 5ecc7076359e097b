// The compressed Jacobian of the bundle adjustment: E residual rows, each holding the derivatives
// by the three coordinates of its own world point and by the few other parameters it depends on.
//
// Parameters are numbered 1 .. F: the P point parameters first (X, Y, Z of each world point), then
// the Q = F - P others (cameras, intrinsics). In the compressed numbering a row has W = Q + 3
// columns: 1 .. 3 for its point, 4 .. W for parameters P + 1 .. F (parameter = column + P - 3).
// A residual of one photograph depends on that photograph's six parameters and its intrinsic
// block only, so almost all of columns 4 .. W are zero. A row stores just the columns of its
// pattern, a set of column ranges defined once per adjustment and shared by many rows:
//
//      column    1 2 3 | 4 ..................................................... W
//      row k     X Y Z | 0 0 ... 0 [alpha beta gamma X0 Y0 Z0] 0 0 ... 0 [c k1 k2]
//      stored    X Y Z               alpha beta gamma X0 Y0 Z0             c k1 k2
//
// Row order follows the residual vector: the rows of one point are consecutive, rows of points
// come first, the rows that belong to no point (point index 0, the datum rows) come last. Columns a
// row does not store read as zero; they are never multiplied, which skips the zero terms of every
// sum over the dense layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvanel {

// Columns first .. first + count - 1 of the compressed numbering (first >= 4).
struct ColumnRange {
  int first = 4;
  int count = 0;
};

class CompressedJacobian {
 public:
  CompressedJacobian() = default;
  // F parameters of which the first P (a multiple of 3, P <= F) are point coordinates.
  CompressedJacobian(int parameterCount, int pointParameterCount);

  // Starts a new structure of that shape with no rows and no patterns; keeps the storage.
  void Reset(int parameterCount, int pointParameterCount);
  void Reserve(int rows, std::size_t storedValues);

  // Defines the columns 4 .. W that rows of this pattern store. Ranges may come in any order and
  // may touch; they are merged. Returns the pattern's id, or -1 if a range leaves 4 .. W.
  int AddPattern(std::span<const ColumnRange> ranges);
  // Appends row E + 1 with its point index (the parameter index of its point's X: 1, 4, 7, ...,
  // or 0 for a row of no point) and pattern; its values start at zero. Returns false and adds
  // nothing if the index is not a point's X, if the pattern is unknown, or if the row breaks the
  // order (a point whose rows were already closed by another point's, or a point row after a
  // row of no point).
  [[nodiscard]] bool AddRow(int pointIndex, int pattern);

  int Rows() const { return static_cast<int>(rowPoint_.size()); }           // E
  int Parameters() const { return parameterCount_; }                        // F
  int PointParameters() const { return pointParameterCount_; }              // P
  int Width() const { return parameterCount_ - pointParameterCount_ + 3; }  // W

  // The row point index of row k (1 .. E); row E + 1 reads 0, the end mark of the walk.
  int RowPointIndex(int k) const { return k == Rows() + 1 ? 0 : rowPoint_[k - 1]; }

  // Jc(k, column) for column 1 .. W; zero where the row stores nothing.
  double Get(int k, int column) const;
  bool Stores(int k, int column) const { return ValueIndex(k, column) >= 0; }
  // The stored Jc(k, column); the row must store that column (columns 1 .. 3 always are).
  double& At(int k, int column);

  // Row k's stored values: X, Y, Z, then the pattern's columns in ascending order.
  std::span<double> RowValues(int k);
  std::span<const double> RowValues(int k) const;
  // The column ranges row k stores beyond 1 .. 3, ascending and disjoint.
  std::span<const ColumnRange> RowRanges(int k) const;
  // Index of Jc(k, column) in RowValues(k), or -1 where the row stores nothing.
  int ValueIndex(int k, int column) const;

  // Rows of point p (0-based: parameters 3p + 1 .. 3p + 3) are first .. last - 1 (1-based);
  // first == last for a point without rows.
  struct RowSpan {
    int first = 1;
    int last = 1;
  };
  RowSpan PointRows(int point) const { return pointRows_[point]; }
  int PatternOfRow(int k) const { return rowPattern_[k - 1]; }

  // Changes whenever rows or patterns change, so derived layouts know when to rebuild; copies of
  // a Jacobian share it.
  std::uint64_t StructureId() const;

 private:
  void Touch() { structureId_ = 0; }

  int parameterCount_ = 0;
  int pointParameterCount_ = 0;
  std::vector<ColumnRange> ranges_;
  std::vector<int> patternBegin_{0};  // pattern p owns ranges_[patternBegin_[p] .. [p + 1])
  std::vector<int> patternWidth_;     // stored columns beyond 1 .. 3
  std::vector<int> rowPoint_;
  std::vector<int> rowPattern_;
  std::vector<std::size_t> rowBegin_{0};  // row k's values: values_[rowBegin_[k-1] .. rowBegin_[k])
  std::vector<double> values_;
  std::vector<RowSpan> pointRows_;
  bool pointRowsClosed_ = false;  // a row of no point was added
  mutable std::uint64_t structureId_ = 0;
};

}  // namespace korvanel

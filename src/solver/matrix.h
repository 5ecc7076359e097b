// Dense 1-based row-major matrix of doubles with value semantics: rotations (3x3), projections
// (3x4), homogeneous points (4x1), rays (3x1) and the small least-squares systems of the solver.
//
// Shapes are preconditions (equal shapes for + and -, a.Cols() == b.Rows() for the product,
// square for inversion, 3x1 for cross products); they are asserted in debug builds only.
#pragma once

#include <cassert>
#include <vector>

namespace korvanel {

class Matrix {
 public:
  // A rows x cols matrix of zeros; both dimensions must be at least 1.
  Matrix(int rows, int cols);
  Matrix(const Matrix&) = default;
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(const Matrix&) = default;
  Matrix& operator=(Matrix&&) noexcept = default;
  virtual ~Matrix() = default;

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  double Get(int i, int j) const {
    assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
    return elements_[static_cast<std::size_t>(i - 1) * cols_ + (j - 1)];
  }
  void Set(int i, int j, double value) {
    assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
    elements_[static_cast<std::size_t>(i - 1) * cols_ + (j - 1)] = value;
  }

  Matrix Transpose() const;
  // Gauss-Jordan elimination without row exchanges: a zero pivot yields non-finite elements,
  // never an error. Callers only invert matrices that need no pivoting.
  Matrix Inverse() const;
  void InvertInPlace();

  // nRows x nCols copy starting at (firstRow, firstCol).
  Matrix Block(int firstRow, int firstCol, int nRows, int nCols) const;
  // Writes m with its (1, 1) element at (row, col).
  void SetBlock(int row, int col, const Matrix& m);

  // Euclidean length of column 1 (a column vector's length; other columns are ignored).
  double ColumnNorm() const;

  // Row-major storage, for the few loops that need raw speed.
  const double* data() const { return elements_.data(); }
  double* data() { return elements_.data(); }

 private:
  int rows_;
  int cols_;
  std::vector<double> elements_;
};

Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
// Element (i, j) sums a(i, k) b(k, j) for k = 1 .. a.Cols() in ascending order.
Matrix operator*(const Matrix& a, const Matrix& b);
Matrix operator*(double x, const Matrix& a);

// a x b = (a2 b3 - a3 b2, a3 b1 - a1 b3, a1 b2 - a2 b1) for 3x1 vectors.
Matrix Cross(const Matrix& a, const Matrix& b);
void CrossInto(const Matrix& a, const Matrix& b, Matrix& out);

}  // namespace korvanel

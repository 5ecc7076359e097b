/*
 * Dense matrix arithmetic on doubles, addressed from 1 by row and column. Operators and extractors
 * build their result in a fresh matrix, so operands may be the same object; the in-place inverse,
 * the block write and the cross product into a given matrix change existing storage instead. Shape
 * requirements are asserted, so a build with NDEBUG does not check them.
 */
#include "solver/matrix.h"

#include <cmath>

namespace korvanel {

// Elements start at zero, which InvertInPlace relies on when it sets only the diagonal of its
// identity. The cast makes the element count a size_t product, so it cannot overflow int.
Matrix::Matrix(int rows, int cols)
    : rows_(rows), cols_(cols), elements_(static_cast<std::size_t>(rows) * cols, 0.0) {
  assert(rows >= 1 && cols >= 1);
}

Matrix Matrix::Transpose() const {
  Matrix t(cols_, rows_);
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= cols_; ++j) t.Set(j, i, Get(i, j));
  return t;
}

Matrix Matrix::Inverse() const {
  Matrix copy = *this;
  copy.InvertInPlace();
  return copy;
}

// Gauss-Jordan elimination without row exchanges: every pivot must be non-zero when its turn
// comes, otherwise the division yields infinities or NaN with no error reported. For rows (2, 1),
// (4, 5) the first step has f = -2 and leaves (0, 3), with (-2, 1) in id.
void Matrix::InvertInPlace() {
  assert(rows_ == cols_);
  const int n = rows_;
  Matrix& a = *this;
  Matrix id(n, n);
  for (int k = 1; k <= n; ++k) id.Set(k, k, 1.0);

  // Row k += f * row j over the full rows of both matrices; f is taken before row k changes.
  auto eliminate = [&](int j, int k) {
    const double f = -a.Get(k, j) / a.Get(j, j);
    for (int l = 1; l <= n; ++l) {
      a.Set(k, l, a.Get(k, l) + f * a.Get(j, l));
      id.Set(k, l, id.Get(k, l) + f * id.Get(j, l));
    }
  };
  for (int j = 1; j <= n; ++j)
    for (int k = j + 1; k <= n; ++k) eliminate(j, k);
  // Going from the last column back, row j already holds only its diagonal, so clearing column j
  // does not refill columns cleared earlier.
  for (int j = n; j >= 1; --j)
    for (int k = j - 1; k >= 1; --k) eliminate(j, k);

  for (int k = 1; k <= n; ++k) {
    // The pivot is read before the loop overwrites row k, diagonal included, with the scaled row
    // of id.
    const double q = 1.0 / a.Get(k, k);
    for (int l = 1; l <= n; ++l) a.Set(k, l, id.Get(k, l) * q);
  }
}

Matrix Matrix::Block(int firstRow, int firstCol, int nRows, int nCols) const {
  Matrix b(nRows, nCols);
  for (int i = 1; i <= nRows; ++i)
    for (int j = 1; j <= nCols; ++j) b.Set(i, j, Get(firstRow + i - 1, firstCol + j - 1));
  return b;
}

// The block must fit: a 3 x 3 m at (4, 1) fills rows 4 to 6, columns 1 to 3.
void Matrix::SetBlock(int row, int col, const Matrix& m) {
  for (int i = 1; i <= m.Rows(); ++i)
    for (int j = 1; j <= m.Cols(); ++j) Set(row + i - 1, col + j - 1, m.Get(i, j));
}

// Reads column 1 alone; further columns do not count.
double Matrix::ColumnNorm() const {
  double sum = 0.0;
  for (int i = 1; i <= rows_; ++i) sum += Get(i, 1) * Get(i, 1);
  return std::sqrt(sum);
}

Matrix operator+(const Matrix& a, const Matrix& b) {
  assert(a.Rows() == b.Rows() && a.Cols() == b.Cols());
  Matrix r(a.Rows(), a.Cols());
  const std::size_t n = static_cast<std::size_t>(a.Rows()) * a.Cols();
  for (std::size_t k = 0; k < n; ++k) r.data()[k] = a.data()[k] + b.data()[k];
  return r;
}

Matrix operator-(const Matrix& a, const Matrix& b) {
  assert(a.Rows() == b.Rows() && a.Cols() == b.Cols());
  Matrix r(a.Rows(), a.Cols());
  const std::size_t n = static_cast<std::size_t>(a.Rows()) * a.Cols();
  for (std::size_t k = 0; k < n; ++k) r.data()[k] = a.data()[k] - b.data()[k];
  return r;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  assert(a.Cols() == b.Rows());
  Matrix r(a.Rows(), b.Cols());
  for (int i = 1; i <= a.Rows(); ++i) {
    for (int j = 1; j <= b.Cols(); ++j) {
      double sum = 0.0;
      for (int k = 1; k <= a.Cols(); ++k) sum += a.Get(i, k) * b.Get(k, j);
      r.Set(i, j, sum);
    }
  }
  return r;
}

Matrix operator*(double x, const Matrix& a) {
  Matrix r(a.Rows(), a.Cols());
  const std::size_t n = static_cast<std::size_t>(a.Rows()) * a.Cols();
  for (std::size_t k = 0; k < n; ++k) r.data()[k] = x * a.data()[k];
  return r;
}

Matrix Cross(const Matrix& a, const Matrix& b) {
  Matrix out(3, 1);
  CrossInto(a, b, out);
  return out;
}

void CrossInto(const Matrix& a, const Matrix& b, Matrix& out) {
  assert(a.Rows() == 3 && b.Rows() == 3);
  // Read every operand first: out may be a or b.
  const double a1 = a.Get(1, 1), a2 = a.Get(2, 1), a3 = a.Get(3, 1);
  const double b1 = b.Get(1, 1), b2 = b.Get(2, 1), b3 = b.Get(3, 1);
  // Reshaping comes after the operands are read, since it would destroy them if out is one of
  // them.
  if (out.Rows() != 3 || out.Cols() != 1) out = Matrix(3, 1);
  out.Set(1, 1, a2 * b3 - a3 * b2);
  out.Set(2, 1, a3 * b1 - a1 * b3);
  out.Set(3, 1, a1 * b2 - a2 * b1);
}

}  // namespace korvanel

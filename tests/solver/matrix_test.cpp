/*
 * Checks the dense matrix class and its vector helpers against small results that can be worked
 * out by hand. Expected matrices are built by MakeMatrix from values in row order, and ExpectEqual
 * compares them element by element. Small integers and powers of two keep the arithmetic exact, so
 * only the product with the dense inverse passes a tolerance.
 */
#include "solver/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/matrices.h"

namespace korvanel {
namespace {

using test::Column;
using test::MakeMatrix;

// The shapes are asserted first because the loops read both matrices by the expected shape. A
// failed ASSERT returns from this helper only, so the calling test carries on.
void ExpectEqual(const Matrix& actual, const Matrix& expected, double tolerance = 0.0) {
  ASSERT_EQ(actual.Rows(), expected.Rows());
  ASSERT_EQ(actual.Cols(), expected.Cols());
  for (int i = 1; i <= expected.Rows(); ++i)
    for (int j = 1; j <= expected.Cols(); ++j)
      EXPECT_NEAR(actual.Get(i, j), expected.Get(i, j), tolerance) << "(" << i << "," << j << ")";
}

TEST(Matrix, ConstructsZerosOfItsShapeAndIndexesFromOne) {
  Matrix m(3, 4);
  EXPECT_EQ(m.Rows(), 3);
  EXPECT_EQ(m.Cols(), 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(m.Get(i, j), 0.0);
  m.Set(2, 3, 7.0);
  // Storage is row by row: element (2,3) of a matrix four columns wide lies at 1 * 4 + 2 = 6.
  EXPECT_EQ(m.data()[(2 - 1) * 4 + (3 - 1)], 7.0);
}

TEST(Matrix, ArithmeticLeavesOperandsAlone) {
  const Matrix a = MakeMatrix(2, 2, {1, 2, 3, 4});
  const Matrix b = MakeMatrix(2, 2, {5, 6, 7, 8});
  ExpectEqual(a + b, MakeMatrix(2, 2, {6, 8, 10, 12}));
  ExpectEqual(a - b, MakeMatrix(2, 2, {-4, -4, -4, -4}));
  ExpectEqual(a * b, MakeMatrix(2, 2, {19, 22, 43, 50}));
  ExpectEqual(2.0 * a, MakeMatrix(2, 2, {2, 4, 6, 8}));
  ExpectEqual(a.Transpose(), MakeMatrix(2, 2, {1, 3, 2, 4}));
  ExpectEqual(a, MakeMatrix(2, 2, {1, 2, 3, 4}));

  const Matrix p(3, 4), v(4, 1);
  const Matrix pv = p * v;
  EXPECT_EQ(pv.Rows(), 3);
  EXPECT_EQ(pv.Cols(), 1);
  ExpectEqual(MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6}).Transpose(),
              MakeMatrix(3, 2, {1, 4, 2, 5, 3, 6}));
}

TEST(Matrix, InverseFollowsGaussJordanWithoutRowExchanges) {
  Matrix identity = MakeMatrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  ExpectEqual(identity.Inverse(), identity);

  const Matrix diag = MakeMatrix(2, 2, {2, 0, 0, 4});
  ExpectEqual(diag.Inverse(), MakeMatrix(2, 2, {0.5, 0, 0, 0.25}));
  ExpectEqual(diag, MakeMatrix(2, 2, {2, 0, 0, 4}));

  // A dense, well-conditioned system: A * inv(A) = I to rounding.
  const Matrix a = MakeMatrix(3, 3, {4, 1, 2, 1, 5, 3, 2, 3, 6});
  ExpectEqual(a * a.Inverse(), identity, 1e-14);
  Matrix inPlace = a;
  inPlace.InvertInPlace();
  ExpectEqual(inPlace, a.Inverse());
}

TEST(Matrix, ZeroPivotGivesNonFiniteElementsNotAnError) {
  // This matrix is its own inverse, but its first pivot is 0, and only a row exchange would avoid
  // dividing by it.
  Matrix swap = MakeMatrix(2, 2, {0, 1, 1, 0});
  swap.InvertInPlace();
  bool anyNonFinite = false;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) anyNonFinite |= !std::isfinite(swap.Get(i, j));
  EXPECT_TRUE(anyNonFinite);
}

TEST(Matrix, BlocksCopyAndWriteTheRightElements) {
  Matrix m(6, 4);
  const Matrix block = MakeMatrix(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Fills rows 4 to 6, so row 3 has to stay zero.
  m.SetBlock(4, 1, block);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(m.Get(3, j), 0.0);
  ExpectEqual(m.Block(4, 1, 3, 4), block);
  ExpectEqual(m.Block(5, 2, 2, 2), MakeMatrix(2, 2, {6, 7, 10, 11}));
}

TEST(Matrix, CrossProductAndColumnNorm) {
  const Matrix x = Column(1, 0, 0), y = Column(0, 1, 0);
  ExpectEqual(Cross(x, y), Column(0, 0, 1));
  ExpectEqual(Cross(Column(1, 2, 3), Column(2, 4, 6)), Column(0, 0, 0));
  ExpectEqual(Cross(Column(1, 2, 3), Column(4, 5, 6)), Column(-3, 6, -3));

  Matrix aliased = Column(1, 2, 3);
  // The output is also the first operand, so no element may be overwritten before its last use.
  CrossInto(aliased, Column(4, 5, 6), aliased);
  ExpectEqual(aliased, Column(-3, 6, -3));

  // Only the first column counts: sqrt(9 + 0 + 16) = 5, whatever the second holds.
  EXPECT_DOUBLE_EQ(MakeMatrix(3, 2, {3, 100, 0, 100, 4, 100}).ColumnNorm(), 5.0);
}

TEST(Matrix, CopiesAreDeepAndSelfAssignmentIsHarmless) {
  Matrix a = MakeMatrix(2, 2, {1, 2, 3, 4});
  Matrix b = a;
  b.Set(1, 1, 9);
  EXPECT_EQ(a.Get(1, 1), 1.0);
  // Starts with another shape, which the assignment has to replace with 2 x 2.
  Matrix c(5, 1);
  c = a;
  ExpectEqual(c, a);
  Matrix& alias = a;
  a = alias;
  ExpectEqual(a, MakeMatrix(2, 2, {1, 2, 3, 4}));
}

}  // namespace
}  // namespace korvanel

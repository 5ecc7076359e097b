/*
 * Tests the least-squares kernels that turn a compressed Jacobian and a residual vector into a
 * normal matrix, factor, gradient, solution and inverse diagonal. Seeded random problems pass
 * through MakeProblem and MakeJacobian, then SolveAll runs the kernels in dependency order and
 * gathers their output in Results. One group of tests compares this with a plain dense elimination
 * within rounding bounds; another demands equal values from two layouts, thread counts or ways of
 * solving. Further tests feed in singular and non-finite systems, and the last ones check which
 * patterns and row orders the Jacobian accepts.
 */
#include "solver/normal_equations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "solver/compressed_jacobian.h"
#include "solver/matrix.h"
#include "solver/parallel_for.h"
#include "support/random.h"

namespace korvanel {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One residual row as the adjustment produces it: its point, the other columns it depends on
// and the derivatives.
struct Row {
  int point = 0;                    // parameter index of the point's X, 0 for none
  std::vector<ColumnRange> ranges;  // ascending, disjoint
  // Rows of no point still carry three leading zeros, so the ranges' values start at index 3 in
  // each row.
  std::vector<double> values;       // X, Y, Z, then the ranges' columns
};

// Parameters are numbered from 1: the points' coordinates come first, three per point, then the
// others, so pointParameters is also the offset of the others.
struct Problem {
  int parameters = 0;
  int pointParameters = 0;
  std::vector<Row> rows;
  int Others() const { return parameters - pointParameters; }
};

struct ProblemShape {
  std::string name;
  int photos = 3;
  int points = 10;
  double visibility = 1.0;  // chance that a photograph sees a point (every point sees two)
  int intrinsics = 3;       // per block
  bool sameCamera = true;
  bool datumRows = true;
};

// Photographs' six parameters, then the intrinsic blocks; two rows per observation, each
// depending on its point, its photograph and its intrinsic block; seven datum rows on the
// first two photographs.
Problem MakeProblem(const ProblemShape& shape, std::uint64_t seed) {
  test::SeededRandom random(seed);
  Problem pr;
  const int blocks = shape.sameCamera ? 1 : shape.photos;
  pr.pointParameters = 3 * shape.points;
  pr.parameters = pr.pointParameters + 6 * shape.photos + shape.intrinsics * blocks;
  // Compressed columns 1 to 3 belong to the row's point, so the others start at 4. With three
  // photographs and three intrinsics each, photograph index 1 has columns 10 to 15 and its own
  // intrinsic block starts at 4 + 18 + 3 = 25; a shared block starts at 22.
  auto camera = [&](int photo) { return ColumnRange{4 + 6 * photo, 6}; };
  auto intrinsic = [&](int photo) {
    return ColumnRange{4 + 6 * shape.photos + shape.intrinsics * (shape.sameCamera ? 0 : photo),
                       shape.intrinsics};
  };
  for (int point = 0; point < shape.points; ++point) {
    std::vector<int> seen;
    for (int photo = 0; photo < shape.photos; ++photo)
      if (random.Next() < shape.visibility) seen.push_back(photo);
    // Tops a point up to two photographs, which gives it four rows for its three coordinates. The
    // start varies with the point, so the added photographs are spread out, and taking the smaller
    // of 2 and the photograph count keeps the loop finite when there is only one.
    for (int photo = point % shape.photos;
         static_cast<int>(seen.size()) < std::min(2, shape.photos);
         photo = (photo + 1) % shape.photos)
      if (std::find(seen.begin(), seen.end(), photo) == seen.end()) seen.push_back(photo);
    // The top-up may append a lower index after a higher one; sorting puts the point's rows back
    // in photograph order.
    std::sort(seen.begin(), seen.end());
    for (int photo : seen) {
      for (int xy = 0; xy < 2; ++xy) {
        Row row;
        // The third point (index 2) has its X at parameter 7. All rows of a point are added in one
        // run, as AddRow demands.
        row.point = 3 * point + 1;
        row.ranges.push_back(camera(photo));
        if (shape.intrinsics > 0) row.ranges.push_back(intrinsic(photo));
        const int stored = 3 + 6 + shape.intrinsics;
        for (int v = 0; v < stored; ++v) row.values.push_back(random.Symmetric());
        pr.rows.push_back(row);
      }
    }
  }
  // These rows depend on no point and must come last: AddRow refuses a point's row after one of
  // them.
  if (shape.datumRows) {
    for (int k = 0; k < 7; ++k) {
      Row row;
      row.ranges.push_back(camera(0));
      if (shape.photos > 1) row.ranges.push_back(camera(1));
      row.values.assign(3, 0.0);
      for (int v = 0; v < (shape.photos > 1 ? 12 : 6); ++v)
        row.values.push_back(random.Symmetric());
      pr.rows.push_back(row);
    }
  }
  return pr;
}

// Writes the problem's derivatives into a Jacobian of its structure, as every iteration does.
void SetValues(const Problem& pr, CompressedJacobian& jc) {
  for (int k = 1; k <= jc.Rows(); ++k) {
    const Row& row = pr.rows[k - 1];
    // In the all-columns layout a row stores columns that its ranges do not name; clearing first
    // makes those zero.
    std::fill(jc.RowValues(k).begin(), jc.RowValues(k).end(), 0.0);
    for (int c = 0; c < 3; ++c) jc.At(k, c + 1) = row.values[c];
    int v = 3;
    for (const ColumnRange& r : row.ranges)
      for (int t = 0; t < r.count; ++t) jc.At(k, r.first + t) = row.values[v++];
  }
}

// The dense compressed layout stores every column; the values it adds are zeros.
CompressedJacobian MakeJacobian(const Problem& pr, bool allColumns) {
  CompressedJacobian jc(pr.parameters, pr.pointParameters);
  const int w = jc.Width();
  // The width is parameters - pointParameters + 3, so columns 4 to w are all the parameters that
  // belong to no point.
  const ColumnRange all[] = {{4, w - 3}};
  const int allPattern = jc.AddPattern(all);
  std::map<std::vector<std::pair<int, int>>, int> patterns;
  for (const Row& row : pr.rows) {
    int pattern = allPattern;
    if (!allColumns) {
      // Rows with the same ranges share one pattern, so a pattern is added only when its list of
      // ranges first appears.
      std::vector<std::pair<int, int>> key;
      for (const ColumnRange& r : row.ranges) key.emplace_back(r.first, r.count);
      auto it = patterns.find(key);
      if (it == patterns.end()) it = patterns.emplace(key, jc.AddPattern(row.ranges)).first;
      pattern = it->second;
    }
    EXPECT_TRUE(jc.AddRow(row.point, pattern));
  }
  // Values come after the last AddRow, since SetValues walks the rows the Jacobian already has.
  SetValues(pr, jc);
  return jc;
}

// ---- The dense oracle: J as E x F, N = JᵀJ, partial-pivoting elimination. ----

using Dense = std::vector<std::vector<double>>;

// Undoes the compressed layout. With P = 9 and a row of the point at 4, compressed column 1 goes
// to parameter 4 (index 3) and compressed column 4 to parameter 10 (index 9).
Dense DenseJacobian(const CompressedJacobian& jc) {
  const int p = jc.PointParameters();
  Dense j(jc.Rows(), std::vector<double>(jc.Parameters(), 0.0));
  for (int k = 1; k <= jc.Rows(); ++k) {
    const int s = jc.RowPointIndex(k);
    for (int c = 1; c <= jc.Width(); ++c) {
      // A row of no point has no parameters behind columns 1 to 3; with s = 0 the first of them
      // would get index -1.
      if (c <= 3 && s == 0) continue;
      j[k - 1][c <= 3 ? s + c - 2 : c + p - 4] = jc.Get(k, c);
    }
  }
  return j;
}

// With absolute set, sums the magnitudes of the products instead, which gives the scale of the
// rounding error each element of N can carry.
Dense Gram(const Dense& j, bool absolute) {
  const int f = j.empty() ? 0 : static_cast<int>(j[0].size());
  Dense n(f, std::vector<double>(f, 0.0));
  for (const auto& row : j)
    for (int a = 0; a < f; ++a)
      for (int b = 0; b < f; ++b) n[a][b] += absolute ? std::abs(row[a] * row[b]) : row[a] * row[b];
  return n;
}

// Gauss-Jordan with partial pivoting on [n | rhs columns].
Dense DenseSolve(Dense n, Dense rhs) {
  const int f = static_cast<int>(n.size());
  for (int c = 0; c < f; ++c) {
    int best = c;
    for (int r = c + 1; r < f; ++r)
      if (std::abs(n[r][c]) > std::abs(n[best][c])) best = r;
    std::swap(n[c], n[best]);
    std::swap(rhs[c], rhs[best]);
    for (int r = 0; r < f; ++r) {
      if (r == c) continue;
      const double factor = n[r][c] / n[c][c];
      // Starting at c is enough: earlier steps have cleared the pivot row to the left of c. The
      // factor is taken beforehand because this loop overwrites n[r][c].
      for (int k = c; k < f; ++k) n[r][k] -= factor * n[c][k];
      for (std::size_t k = 0; k < rhs[r].size(); ++k) rhs[r][k] -= factor * rhs[c][k];
    }
  }
  for (int r = 0; r < f; ++r)
    for (double& v : rhs[r]) v /= n[r][r];
  return rhs;
}

Dense Identity(int f) {
  Dense id(f, std::vector<double>(f, 0.0));
  for (int i = 0; i < f; ++i) id[i][i] = 1.0;
  return id;
}

// Largest absolute column sum. The outer loop counts columns by the number of rows, so a must be
// square.
double NormOne(const Dense& a) {
  double best = 0.0;
  for (std::size_t c = 0; c < a.size(); ++c) {
    double sum = 0.0;
    for (const auto& row : a) sum += std::abs(row[c]);
    best = std::max(best, sum);
  }
  return best;
}

// Column-compressed position (row, column) of Nc to the full (row, parameter) of N, or -1.
int ParameterOfColumn(int row, int column, int p) {
  if (row <= p) {
    // X parameter of the row's point. Row 5 gives s = 4; column 1 then lies below the diagonal and
    // gives -1, column 2 gives parameter 5, and with p = 9 column 4 gives parameter 10.
    const int s = row - (row - 1) % 3;
    if (column <= 3) return column - 1 < (row - 1) % 3 ? -1 : s + column - 1;
    return column + p - 3;
  }
  // The other rows keep only the upper triangle: with p = 9, row 11 starts at column 5, which is
  // its diagonal, parameter 11.
  return column < row - p + 3 ? -1 : column + p - 3;
}

Matrix Vector(const std::vector<double>& v) {
  Matrix m(static_cast<int>(v.size()), 1);
  for (std::size_t i = 0; i < v.size(); ++i) m.data()[i] = v[i];
  return m;
}

std::vector<double> RandomVector(int n, std::uint64_t seed) {
  test::SeededRandom random(seed);
  std::vector<double> v(n);
  for (double& x : v) x = random.Symmetric();
  return v;
}

// Everything the normal equations produce for one Jacobian and m.
struct Results {
  CompressedNormalMatrix nc;
  CompressedFactor l;
  // The vectors start at 1 x 1 and rely on the kernels to give them the Jacobian's size.
  Matrix d{1, 1};
  Matrix g{1, 1};
  Matrix x{1, 1};
  Matrix q{1, 1};
  bool singular = false;
  bool diagonalSingular = false;
};

// The order follows the data: the factor needs Nc, the solve needs the factor and the gradient,
// and the inverse diagonal needs only the factor. Each of the last two kernels returns true for a
// singular system.
void SolveAll(const CompressedJacobian& jc, const Matrix& m, Results& out) {
  BuildNormalMatrix(jc, out.nc);
  CholeskyFactor(out.nc, out.l, out.d);
  BuildGradient(jc, m, out.g);
  out.singular = CholeskySolve(out.l, out.d, out.g, out.x);
  out.diagonalSingular = CholeskyInverseDiagonal(out.l, out.d, out.q);
}

// ---- Agreement with a dense solve ----

TEST(NormalEquations, MatchDenseSolveOfJTJ) {
  const ProblemShape shapes[] = {
      {"partial visibility", 5, 40, 0.6, 3, true, true},
      {"full visibility", 3, 12, 1.0, 3, true, true},
      {"per-photograph intrinsics", 4, 30, 0.7, 2, false, true},
      {"no intrinsics", 3, 20, 0.8, 0, true, true},
  };
  Results r;  // reused, as the adjustment reuses its matrices, across shapes and iterations
  std::uint64_t seed = 1;
  for (const ProblemShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Problem pr = MakeProblem(shape, seed++);
    CompressedJacobian jc = MakeJacobian(pr, false);
    // A first iteration with other values must leave nothing behind in the second.
    Problem before = pr;
    for (Row& row : before.rows)
      for (double& v : row.values) v = 3.0 * v + 1.0;
    SetValues(before, jc);
    SolveAll(jc, Vector(RandomVector(jc.Rows(), 7)), r);
    // Rewrites the values only; rows and patterns stay, so anything left over from the first solve
    // would show in the comparisons below.
    SetValues(pr, jc);
    const std::vector<double> mv = RandomVector(jc.Rows(), seed + 50);
    SolveAll(jc, Vector(mv), r);

    const Dense j = DenseJacobian(jc);
    const Dense n = Gram(j, false);
    const Dense nAbs = Gram(j, true);
    const int f = jc.Parameters(), p = jc.PointParameters(), e = jc.Rows();
    for (int row = 1; row <= f; ++row)
      for (int column = 1; column <= jc.Width(); ++column) {
        const int a = ParameterOfColumn(row, column, p);
        if (a < 0) continue;
        // Each element sums at most e products, so its rounding error is bounded by about e * eps
        // times the sum of their magnitudes; the factor 2 allows for both sides being rounded.
        // Where no row contributes, the bound is 0 and the element must be exactly zero.
        ASSERT_NEAR(r.nc.Get(row, column), n[row - 1][a - 1], 2 * e * kEps * nAbs[row - 1][a - 1])
            << row << "," << column;
      }

    // The gradient is the transpose of J times m, with no change of sign, and it is the right-hand
    // side of the solve for x.
    Dense g(f, std::vector<double>(1, 0.0));
    std::vector<double> gAbs(f, 0.0);
    for (int k = 0; k < e; ++k)
      for (int a = 0; a < f; ++a) {
        g[a][0] += j[k][a] * mv[k];
        gAbs[a] += std::abs(j[k][a] * mv[k]);
      }
    for (int a = 0; a < f; ++a) ASSERT_NEAR(r.g.data()[a], g[a][0], 2 * e * kEps * gAbs[a]);

    // Serves twice: its norm gives the condition number, and its diagonal is the reference for q.
    const Dense inverse = DenseSolve(n, Identity(f));
    const double condition = NormOne(n) * NormOne(inverse);
    ASSERT_LT(condition, 1e8);  // well conditioned, so the tolerance below means something
    const Dense x = DenseSolve(n, g);
    // The error of a solve grows with the condition number and is measured against the largest
    // component. A small component can have a larger relative error, so all are held to one common
    // bound.
    double xMax = 0.0, qMax = 0.0;
    for (int a = 0; a < f; ++a) {
      xMax = std::max(xMax, std::abs(x[a][0]));
      qMax = std::max(qMax, std::abs(inverse[a][a]));
    }
    EXPECT_FALSE(r.singular);
    EXPECT_FALSE(r.diagonalSingular);
    for (int a = 0; a < f; ++a) {
      EXPECT_NEAR(r.x.data()[a], x[a][0], 10 * f * kEps * condition * xMax) << a + 1;
      EXPECT_NEAR(r.q.data()[a], inverse[a][a], 10 * f * kEps * condition * qMax) << a + 1;
    }

    // Solving in place gives the same solution.
    Matrix inPlace = r.g;
    // Right-hand side and solution are the same matrix here, and the result must be equal, not
    // just close.
    EXPECT_FALSE(CholeskySolve(r.l, r.d, inPlace, inPlace));
    for (int a = 0; a < f; ++a) EXPECT_EQ(inPlace.data()[a], r.x.data()[a]);
  }
}

// The degenerate layouts: no points at all (a dense Cholesky with the columns offset by 3), and a
// single point seen by a single photograph.
TEST(NormalEquations, DegenerateLayoutsMatchDenseSolve) {
  struct Case {
    std::string name;
    Problem problem;
  };
  std::vector<Case> cases;
  {
    Problem pr;  // P = 0: datum-like rows only, each depending on some of 9 parameters
    pr.parameters = 9;
    test::SeededRandom random(5);
    for (int k = 0; k < 20; ++k) {
      Row row;
      // With no points, column c is parameter c - 3. These ranges leave out column 8, so parameter
      // 5 gets its values from every third row alone, 7 of the 20.
      row.ranges = {{4, 4}, {9, 4}};
      if (k % 3 == 0) row.ranges = {{4, 9}};
      row.values.assign(3, 0.0);
      for (const ColumnRange& c : row.ranges)
        for (int t = 0; t < c.count; ++t) row.values.push_back(random.Symmetric());
      pr.rows.push_back(row);
    }
    cases.push_back({"no points", pr});
  }
  {
    Problem pr;  // one point, one photograph: twelve rows of that point only
    pr.pointParameters = 3;
    pr.parameters = 9;
    test::SeededRandom random(6);
    // Twelve rows for nine parameters, so N can have full rank.
    for (int k = 0; k < 12; ++k) {
      Row row;
      row.point = 1;
      row.ranges = {{4, 6}};
      for (int v = 0; v < 9; ++v) row.values.push_back(random.Symmetric());
      pr.rows.push_back(row);
    }
    cases.push_back({"one point, one photograph", pr});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompressedJacobian jc = MakeJacobian(c.problem, false);
    const std::vector<double> mv = RandomVector(jc.Rows(), 9);
    Results r;
    SolveAll(jc, Vector(mv), r);
    const Dense j = DenseJacobian(jc);
    const Dense n = Gram(j, false);
    const int f = jc.Parameters();
    Dense g(f, std::vector<double>(1, 0.0));
    for (int k = 0; k < jc.Rows(); ++k)
      for (int a = 0; a < f; ++a) g[a][0] += j[k][a] * mv[k];
    const Dense inverse = DenseSolve(n, Identity(f));
    const double condition = NormOne(n) * NormOne(inverse);
    ASSERT_LT(condition, 1e8);
    const Dense x = DenseSolve(n, g);
    double xMax = 0.0;
    for (int a = 0; a < f; ++a) xMax = std::max(xMax, std::abs(x[a][0]));
    ASSERT_FALSE(r.singular);
    for (int a = 0; a < f; ++a) {
      EXPECT_NEAR(r.x.data()[a], x[a][0], 10 * f * kEps * condition * xMax) << a + 1;
      // Stricter than in the shape test above: the bound scales with the element itself, which is
      // positive because N is positive definite.
      EXPECT_NEAR(r.q.data()[a], inverse[a][a], 10 * f * kEps * condition * inverse[a][a]);
    }
  }
}

// ---- Skipping the zeros changes no value ----

void ExpectSameValues(const Results& sparse, const Results& dense, const CompressedJacobian& jc) {
  // Compares with == throughout, so a NaN on either side fails. The arguments can be two runs of
  // any kind on the same Jacobian shape; the thread test passes its one-thread run as the second.
  const int f = jc.Parameters(), w = jc.Width();
  for (int i = 1; i <= f; ++i)
    for (int j = 1; j <= w; ++j) {
      ASSERT_EQ(sparse.nc.Get(i, j), dense.nc.Get(i, j)) << "Nc(" << i << "," << j << ")";
      // L is indexed the other way round from Nc, with the compressed column first.
      ASSERT_EQ(sparse.l.Get(j, i), dense.l.Get(j, i)) << "L(" << j << "," << i << ")";
    }
  for (int i = 0; i < f; ++i) {
    ASSERT_EQ(sparse.d.data()[i], dense.d.data()[i]) << "D " << i + 1;
    ASSERT_EQ(sparse.g.data()[i], dense.g.data()[i]) << "g " << i + 1;
    ASSERT_EQ(sparse.x.data()[i], dense.x.data()[i]) << "x " << i + 1;
    ASSERT_EQ(sparse.q.data()[i], dense.q.data()[i]) << "q " << i + 1;
  }
}

TEST(NormalEquations, SkippingZerosChangesNoValue) {
  const ProblemShape shapes[] = {
      {"partial visibility", 6, 40, 0.5, 3, true, true},
      {"per-photograph intrinsics", 5, 40, 0.6, 3, false, true},
      {"single intrinsic", 4, 25, 0.7, 1, true, true},
  };
  std::uint64_t seed = 40;
  for (const ProblemShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Problem pr = MakeProblem(shape, seed++);
    const CompressedJacobian sparseJc = MakeJacobian(pr, false);
    // Same rows and values, but each row also stores zeros for the other parameters it does not
    // depend on.
    const CompressedJacobian denseJc = MakeJacobian(pr, true);
    const Matrix m = Vector(RandomVector(sparseJc.Rows(), seed));
    Results sparse, dense;
    SolveAll(sparseJc, m, sparse);
    SolveAll(denseJc, m, dense);
    ASSERT_FALSE(sparse.singular);
    ExpectSameValues(sparse, dense, sparseJc);
  }
}

// The kernels share their work among threads; no value may depend on how many there are. The
// problems have several pieces of points and of unit solves, blocks of one photograph, a shared
// intrinsic block every row stores, and one per photograph.
TEST(NormalEquations, ThreadCountChangesNoValue) {
  const ProblemShape shapes[] = {
      {"shared intrinsics", 7, 300, 0.6, 3, true, true},
      {"per-photograph intrinsics", 6, 260, 0.7, 2, false, true},
      {"no intrinsics", 5, 200, 0.5, 0, true, true},
  };
  std::uint64_t seed = 90;
  for (const ProblemShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Problem pr = MakeProblem(shape, seed++);
    const CompressedJacobian jc = MakeJacobian(pr, false);
    const Matrix m = Vector(RandomVector(jc.Rows(), seed));
    Results one, several;
    {
      // The inner block ends the one-thread setting before the larger counts are tried.
      const ScopedKernelThreads threads(1);
      SolveAll(jc, m, one);
    }
    // Floating-point sums depend on their order, so exact equality requires that the order of
    // additions not change with the split among threads.
    for (int threads : {3, 4}) {
      SCOPED_TRACE(threads);
      const ScopedKernelThreads pool(threads);
      SolveAll(jc, m, several);
      ASSERT_FALSE(several.singular);
      ExpectSameValues(several, one, jc);
    }
  }
}

TEST(NormalEquations, InverseDiagonalIsElementIOfEachUnitSolve) {
  // 116 parameters: lanes of eight with a partial last batch; points whose first photograph is
  // not the first.
  ProblemShape shape{"", 4, 30, 0.5, 2, true, true};
  // 90 point coordinates, 24 photograph parameters and 2 intrinsics make 116, which is 14 batches
  // of eight and 4 left over.
  Problem pr = MakeProblem(shape, 77);
  const CompressedJacobian jc = MakeJacobian(pr, false);
  Results r;
  SolveAll(jc, Vector(RandomVector(jc.Rows(), 3)), r);
  ASSERT_FALSE(r.diagonalSingular);
  const int f = jc.Parameters();
  // Solving for the i-th unit vector gives column i of the inverse, whose i-th element is q(i).
  // Exact equality holds the diagonal kernel to the same rounding as a single solve.
  for (int i = 1; i <= f; ++i) {
    Matrix e(f, 1);
    e.Set(i, 1, 1.0);
    Matrix x(f, 1);
    ASSERT_FALSE(CholeskySolve(r.l, r.d, e, x));
    EXPECT_EQ(r.q.Get(i, 1), x.Get(i, 1)) << i;
  }
}

// ---- Singular systems ----

TEST(NormalEquations, ParameterNoResidualDependsOnIsSingular) {
  struct Case {
    std::string name;
    // Each change leaves a parameter whose column of J is all zeros, so its row and column of N
    // vanish and it has no usable pivot.
    std::function<void(Problem&)> change;
  };
  const Case cases[] = {
      {"camera parameter no row stores",
       [](Problem& pr) {
         // The sparse layout has no row that stores this column, while the all-columns layout
         // stores zeros in it.
         pr.parameters += 1;  // one more other parameter, after all the others
       }},
      {"point coordinate with zero derivatives",
       [](Problem& pr) {
         // Point 4 is the second point and values[1] is its Y, so parameter 5 loses its
         // derivatives.
         for (Row& row : pr.rows)
           if (row.point == 4) row.values[1] = 0.0;
       }},
      {"point without rows",
       [](Problem& pr) {
         // The rows left keep their order, so the other points still form unbroken runs.
         pr.rows.erase(std::remove_if(pr.rows.begin(), pr.rows.end(),
                                      [](const Row& row) { return row.point == 7; }),
                       pr.rows.end());
       }},
      {"intrinsic stored as zeros",
       [](Problem& pr) {
         // An observation row ends with the last shared intrinsic. Datum rows end with a
         // photograph's parameter, so they are left alone.
         for (Row& row : pr.rows)
           if (row.point != 0) row.values.back() = 0.0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem pr = MakeProblem({"", 3, 12, 1.0, 3, true, true}, 11);
    c.change(pr);
    for (bool allColumns : {false, true}) {
      const CompressedJacobian jc = MakeJacobian(pr, allColumns);
      Results r;
      SolveAll(jc, Vector(RandomVector(jc.Rows(), 4)), r);
      EXPECT_TRUE(r.singular);
      EXPECT_TRUE(r.diagonalSingular);
      // A singular system is marked in the first element of q, although parameter 1 is not the one
      // without derivatives.
      EXPECT_TRUE(std::isnan(r.q.data()[0]));
    }
  }
}

// ---- Non-finite input ----

bool Finite(double v) {
  return std::isfinite(v);
}

TEST(NormalEquations, NonFiniteInputSpreadsAsInTheDenseLayout) {
  struct Case {
    std::string name;
    int row;    // index into the problem's rows
    int value;  // index into its values; -1 for m(row)
    // The table's 1e200 is finite, but its square exceeds the double range of about 1.8e308 and
    // becomes infinite on the diagonal of N.
    double bad;
    // A bad derivative enters N and spoils the factor; a bad residual reaches only g and x, so the
    // factor stays usable and no singularity is reported.
    bool singular;  // what the dense layout reports
  };
  // Every observation row stores one photograph of four; values 0-2 are the point's, 3-8 the
  // photograph's, 9-11 the intrinsics; the datum row stores photographs 1 and 2.
  const Case cases[] = {
      {"NaN point derivative", 0, 1, kNaN, true},
      {"infinite point derivative", 5, 0, kInf, true},
      {"infinite camera derivative", 2, 4, kInf, true},
      {"infinite intrinsic derivative", 6, 10, -kInf, true},
      {"NaN in a datum row", -1, 5, kNaN, true},
      {"overflowing camera derivative", 3, 7, 1e200, true},
      {"infinite residual of an observation", 1, -1, kInf, false},
      {"NaN residual of a datum row", -1, -1, kNaN, false},
  };
  ProblemShape shape{"", 4, 30, 0.5, 3, true, true};
  const Problem base = MakeProblem(shape, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem pr = base;
    // A negative row picks the last one, which is a datum row because those are appended last.
    const int row = c.row < 0 ? static_cast<int>(pr.rows.size()) - 1 : c.row;
    std::vector<double> mv = RandomVector(static_cast<int>(pr.rows.size()), 8);
    if (c.value < 0)
      mv[row] = c.bad;
    else
      pr.rows[row].values[c.value] = c.bad;
    const CompressedJacobian sparseJc = MakeJacobian(pr, false);
    const CompressedJacobian denseJc = MakeJacobian(pr, true);
    Results sparse, dense;
    SolveAll(sparseJc, Vector(mv), sparse);
    SolveAll(denseJc, Vector(mv), dense);

    EXPECT_EQ(sparse.singular, c.singular);
    EXPECT_EQ(dense.singular, c.singular);
    EXPECT_EQ(sparse.diagonalSingular, dense.diagonalSingular);
    const int f = sparseJc.Parameters(), w = sparseJc.Width();
    bool anyNonFinite = false;
    for (int i = 1; i <= f; ++i) {
      for (int j = 1; j <= w; ++j) {
        // Compares finiteness instead of values, since NaN equals nothing. Zero times infinity is
        // NaN, so a bad value can also spoil elements through the zeros the all-columns layout
        // stores, and the sparse layout must mark the same elements without storing those zeros.
        ASSERT_EQ(Finite(sparse.nc.Get(i, j)), Finite(dense.nc.Get(i, j))) << "Nc" << i << "," << j;
        ASSERT_EQ(Finite(sparse.l.Get(j, i)), Finite(dense.l.Get(j, i))) << "L" << j << "," << i;
        // Elements the bad value does not reach must still be equal in both layouts.
        if (Finite(sparse.nc.Get(i, j))) {
          ASSERT_EQ(sparse.nc.Get(i, j), dense.nc.Get(i, j));
        }
      }
      ASSERT_EQ(Finite(sparse.d.Get(i, 1)), Finite(dense.d.Get(i, 1))) << "D" << i;
      if (Finite(sparse.d.Get(i, 1))) {
        ASSERT_EQ(sparse.d.Get(i, 1), dense.d.Get(i, 1));
      }
      ASSERT_EQ(Finite(sparse.g.Get(i, 1)), Finite(dense.g.Get(i, 1))) << "g" << i;
      anyNonFinite |= !Finite(sparse.x.Get(i, 1));
    }
    if (!c.singular) {
      // The flag stays false for a bad residual, so x itself has to show it.
      EXPECT_TRUE(anyNonFinite);
    }  // a singular solve's x is not to be used
  }
}

// ---- The Jacobian's structure ----

TEST(CompressedJacobian, StoresOnlyItsPatternsColumns) {
  // 12 parameters, 3 of them a point's, give a width of 12 - 3 + 3.
  CompressedJacobian jc(3 + 9, 3);  // W = 12
  // The ranges are given out of order, and 4 to 7 touches 8 to 9; the pattern has to sort them and
  // join those two.
  const ColumnRange touching[] = {{8, 2}, {4, 4}, {11, 2}};
  const int merged = jc.AddPattern(touching);  // 4 .. 9 and 11 .. 12
  ASSERT_GE(merged, 0);
  ASSERT_TRUE(jc.AddRow(1, merged));
  EXPECT_EQ(jc.RowValues(1).size(), 3u + 6u + 2u);
  EXPECT_TRUE(jc.Stores(1, 9));
  // Column 10 falls in the gap: it is not stored, and Get reads it as 0.
  EXPECT_FALSE(jc.Stores(1, 10));
  jc.At(1, 12) = 2.5;
  EXPECT_EQ(jc.Get(1, 12), 2.5);
  // The stored values are packed, so column 12 is the eleventh and last of the row.
  EXPECT_EQ(jc.RowValues(1).back(), 2.5);
  EXPECT_EQ(jc.Get(1, 10), 0.0);
  EXPECT_EQ(jc.RowPointIndex(2), 0);  // the end mark

  // Columns 12 and 13, so the range ends one past the width.
  const ColumnRange outside[] = {{12, 2}};
  EXPECT_EQ(jc.AddPattern(outside), -1);
  // Column 3 is the point's Z, which each row stores anyway; patterns may name only columns from 4
  // on.
  const ColumnRange pointColumns[] = {{3, 1}};
  EXPECT_EQ(jc.AddPattern(pointColumns), -1);
}

TEST(CompressedJacobian, RowsMustFollowTheResidualOrder) {
  struct Case {
    std::string name;
    // With nine point parameters the valid indexes are 1, 4 and 7, or 0 for no point. A point's
    // rows form one run, and once a row of no point is in, only such rows may follow.
    std::vector<int> accepted;  // point indexes added first
    int next;
    int pattern;
  };
  const Case cases[] = {
      {"not the X of a point", {}, 2, 0},
      {"beyond the points", {}, 10, 0},
      {"negative", {}, -3, 0},
      {"unknown pattern", {}, 1, 5},
      {"a point after a row of no point", {1, 0}, 4, 0},
      {"a point whose run has ended", {1, 4}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressedJacobian jc(9 + 6, 9);
    const ColumnRange cam[] = {{4, 6}};
    ASSERT_EQ(jc.AddPattern(cam), 0);
    for (int s : c.accepted) ASSERT_TRUE(jc.AddRow(s, 0));
    const int rows = jc.Rows();
    EXPECT_FALSE(jc.AddRow(c.next, c.pattern));
    // A refused row must not be counted.
    EXPECT_EQ(jc.Rows(), rows);
  }
  CompressedJacobian jc(9 + 6, 9);
  const ColumnRange cam[] = {{4, 6}};
  ASSERT_EQ(jc.AddPattern(cam), 0);
  for (int s : {4, 4, 1, 7, 7, 0, 0}) EXPECT_TRUE(jc.AddRow(s, 0)) << s;  // any order of runs
}

}  // namespace
}  // namespace korvanel

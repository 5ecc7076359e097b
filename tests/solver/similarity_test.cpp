/*
 * Checks FitSimilarity, which fits a scale, rotation and translation to rows pairing a source
 * point with a target point. The recovery tests choose a transform, compute targets from it and
 * expect the fit to return the same numbers. Where the targets are disturbed, only the shape of
 * the rotation is checked, as there is no exact answer to compare with. Tables that determine no
 * transform must be recognisable by their non-finite results.
 */
#include "solver/similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/camera_model.h"
#include "solver/scene_fixture.h"
#include "support/matrices.h"

namespace korvanel {
namespace {

using test::Column;

// Rows whose targets are exactly s R source + t.
std::vector<SimilarityRow> MakeRows(const std::vector<Point3>& sources, const Matrix& r,
                                    const Matrix& t, double s) {
  std::vector<SimilarityRow> rows;
  for (const Point3& p : sources) {
    // The scale acts on the rotated point before the translation is added, so t is in target units
    // and is not scaled.
    const Matrix q = s * (r * Column(p.x, p.y, p.z)) + t;
    rows.push_back({p.x, p.y, p.z, q.Get(1, 1), q.Get(2, 1), q.Get(3, 1)});
  }
  return rows;
}

void ExpectTransform(const SimilarityTransform& fit, const Matrix& r, const Matrix& t, double s,
                     double tolerance) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(fit.rotation.Get(i, j), r.Get(i, j), tolerance) << "R(" << i << "," << j << ")";
    EXPECT_NEAR(fit.translation.Get(i, 1), t.Get(i, 1), tolerance) << "t(" << i << ")";
  }
  EXPECT_NEAR(fit.scale, s, tolerance);
}

void ExpectOrthonormal(const Matrix& r) {
  // Entry (i, j) is the dot product of columns i and j, so the identity means columns of unit
  // length at right angles.
  const Matrix rtr = r.Transpose() * r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(rtr.Get(i, j), i == j ? 1.0 : 0.0, 1e-12);
}

TEST(FitSimilarity, RecoversThirtyDegreesAboutZ) {
  const double a = 30.0 * 3.14159265358979323846 / 180.0;
  Matrix r(3, 3);
  r.Set(1, 1, std::cos(a));
  r.Set(1, 2, -std::sin(a));
  r.Set(2, 1, std::sin(a));
  r.Set(2, 2, std::cos(a));
  r.Set(3, 3, 1.0);
  const Matrix t = Column(5, 0, 0);
  const auto rows = MakeRows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}, r, t, 1.0);
  ExpectTransform(FitSimilarity(rows), r, t, 1.0, 1e-9);
}

TEST(FitSimilarity, RecoversScaleRotationAndTranslationTogether) {
  const Matrix r = RotationMatrix(20, -35, 50);
  const Matrix t = Column(-1, 4, 2.5);
  test::SeededRandom random(3);
  std::vector<Point3> sources;
  for (int k = 0; k < 6; ++k)
    sources.push_back({random.Symmetric(3), random.Symmetric(3), random.Symmetric(3)});
  for (double s : {2.5, 0.04}) {
    // Both scales fail on the same lines of ExpectTransform; the trace tells which one was in use.
    SCOPED_TRACE(s);
    ExpectTransform(FitSimilarity(MakeRows(sources, r, t, s)), r, t, s, 1e-9);
  }

  // Inconsistent targets still give a true rotation: the Cayley form cannot shear.
  auto noisy = MakeRows(sources, r, t, 2.5);
  for (SimilarityRow& row : noisy) {
    row.tx += random.Symmetric(0.05);
    row.tz += random.Symmetric(0.05);
  }
  ExpectOrthonormal(FitSimilarity(noisy).rotation);
}

TEST(FitSimilarity, PutsTwoAxisLinesOnTheCoordinateAxes) {
  // Origin 7 = (1, 1, 1), X axis towards 9 = (3, 1, 1), Y axis towards 12 = (1, 2, 1).
  const SimilarityRow rows[] = {{1, 1, 1, 0, 0, 0}, {3, 1, 1, 2, 0, 0}, {1, 2, 1, 0, 1, 0}};
  // Both source distances from the origin row, 2 and 1, equal their target distances, so the scale
  // is 1. The axes are already parallel, which leaves a shift by (-1, -1, -1): (3, 1, 1) goes to
  // (2, 0, 0).
  const SimilarityTransform fit = FitSimilarity(rows);
  EXPECT_NEAR(fit.scale, 1.0, 1e-12);
  ExpectOrthonormal(fit.rotation);
  for (const SimilarityRow& row : rows) {
    // The scale can be left out of the product because it was just checked to be 1.
    const Matrix q = fit.rotation * Column(row.x, row.y, row.z) + fit.translation;
    EXPECT_NEAR(q.Get(1, 1), row.tx, 1e-9);
    EXPECT_NEAR(q.Get(2, 1), row.ty, 1e-9);
    EXPECT_NEAR(q.Get(3, 1), row.tz, 1e-9);
  }
}

TEST(FitSimilarity, DegenerateTablesGiveNonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In "equal sources" only the first two rows coincide; the third is distinct and must not rescue
  // the fit.
  const struct {
    const char* what;
    std::vector<SimilarityRow> rows;
  } cases[] = {
      {"no rows", {}},
      {"one row", {{1, 2, 3, 4, 5, 6}}},
      {"equal sources", {{1, 1, 1, 0, 0, 0}, {1, 1, 1, 2, 0, 0}, {1, 2, 1, 0, 1, 0}}},
      {"NaN source", {{1, 1, 1, 0, 0, 0}, {3, 1, nan, 2, 0, 0}, {1, 2, 1, 0, 1, 0}}},
      {"NaN target", {{1, 1, 1, 0, 0, 0}, {3, 1, 1, 2, 0, 0}, {1, 2, 1, 0, nan, 0}}},
  };
  for (const auto& c : cases) {
    const SimilarityTransform fit = FitSimilarity(c.rows);
    // One finite entry of the rotation or translation fails the case; NaN and infinity both pass.
    bool anyFinite = false;
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) anyFinite = anyFinite || std::isfinite(fit.rotation.Get(i, j));
      anyFinite = anyFinite || std::isfinite(fit.translation.Get(i, 1));
    }
    EXPECT_FALSE(anyFinite) << c.what;
  }
}

}  // namespace
}  // namespace korvanel

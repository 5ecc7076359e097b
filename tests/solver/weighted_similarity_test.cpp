#include "solver/weighted_similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/camera_model.h"
#include "support/matrices.h"

namespace korvanel {
namespace {

using test::Column;

std::vector<WeightedRow> MakeRows(const std::vector<Point3>& sources, const Matrix& r,
                                  const Matrix& t, double s, double weight = 1.0) {
  std::vector<WeightedRow> rows;
  for (const Point3& p : sources) {
    const Matrix q = s * (r * Column(p.x, p.y, p.z)) + t;
    rows.push_back({p.x, p.y, p.z, q.Get(1, 1), q.Get(2, 1), q.Get(3, 1), weight});
  }
  return rows;
}

const std::vector<Point3> kSources = {{0.3, -1.2, 4.0}, {2.1, 0.4, 5.5},   {-1.7, 1.1, 3.2},
                                      {0.9, 2.6, 6.1},  {-0.4, -0.8, 7.3}, {1.5, -2.2, 4.8}};

void ExpectFit(const SimilarityTransform& fit, const Matrix& r, const Matrix& t, double s) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(fit.rotation.Get(i, j), r.Get(i, j), 1e-9) << "R(" << i << "," << j << ")";
    EXPECT_NEAR(fit.translation.Get(i, 1), t.Get(i, 1), 1e-9 * std::fabs(t.Get(i, 1)) + 1e-9)
        << "t(" << i << ")";
  }
  EXPECT_NEAR(fit.scale, s, 1e-9 * s);
}

// Half turns have no Cayley form, so the two-row fit cannot reach them; the closed form must,
// whatever the axis, also with surveyed coordinates in the hundreds of kilometres.
TEST(WeightedSimilarityTest, ReproducesHalfTurnsExactly) {
  const Matrix t = Column(512345678.25, 5712345678.5, 212345.75);
  const Matrix halfTurns[] = {
      RotationMatrix(0, 0, 180), RotationMatrix(180, 0, 0), RotationMatrix(0, 180, 0),
      RotationMatrix(180, 0, 0) * RotationMatrix(0, 0, 90) * RotationMatrix(180, 0, 0)};
  for (const Matrix& r : halfTurns) {
    const auto fit = FitWeightedSimilarity(MakeRows(kSources, r, t, 1234.5));
    ASSERT_TRUE(fit.has_value());
    ExpectFit(*fit, r, t, 1234.5);
  }
}

// A mirror image of the sources is no similarity: the answer is still a rotation.
TEST(WeightedSimilarityTest, NeverReturnsAReflection) {
  std::vector<WeightedRow> rows =
      MakeRows(kSources, RotationMatrix(10, 20, 30), Column(1, 2, 3), 2);
  for (WeightedRow& row : rows) row.tz = -row.tz;
  const auto fit = FitWeightedSimilarity(rows);
  ASSERT_TRUE(fit.has_value());
  const Matrix& q = fit->rotation;
  const Matrix third = Cross(q.Block(1, 1, 3, 1), q.Block(1, 2, 3, 1));
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(third.Get(i, 1), q.Get(i, 3), 1e-12) << "det -1";
}

// The weights decide: a gross row of negligible weight moves nothing, and a heavy distance
// fixes the scale although every point row says otherwise.
TEST(WeightedSimilarityTest, WeightsRowsAndDistances) {
  const Matrix r = RotationMatrix(5, -40, 70);
  const Matrix t = Column(10, -20, 30);
  std::vector<WeightedRow> rows = MakeRows(kSources, r, t, 3.0);
  rows.push_back({4, 4, 4, 90, -60, 90, 1e-14});
  const auto light = FitWeightedSimilarity(rows);
  ASSERT_TRUE(light.has_value());
  EXPECT_NEAR(light->scale, 3.0, 1e-9);
  rows.back().weight = 1.0;
  const auto heavy = FitWeightedSimilarity(rows);
  ASSERT_TRUE(heavy.has_value());
  EXPECT_GT(std::fabs(heavy->scale - 3.0), 1e-3);

  rows.pop_back();
  for (WeightedRow& row : rows) row.weight = 1e-12;
  const DistanceRow distance[] = {{2.0, 7.0, 1e6}};
  const auto scaled = FitWeightedSimilarity(rows, distance);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_NEAR(scaled->scale, 3.5, 1e-6);
}

// The scale comes from every row, not from the first two: with the first two rows moved apart
// by noise, the fit's scale stays what the others say.
TEST(WeightedSimilarityTest, ScaleFromAllRows) {
  std::vector<WeightedRow> rows = MakeRows(kSources, RotationMatrix(0, 0, 0), Column(0, 0, 0), 1.0);
  rows[0].tx -= 0.05;
  rows[1].tx += 0.05;
  const auto fit = FitWeightedSimilarity(rows);
  ASSERT_TRUE(fit.has_value());
  // The first two rows alone would say |t2 - t1| / |s2 - s1|, about 1.037.
  EXPECT_NEAR(fit->scale, 1.0, 0.01);
}

TEST(WeightedSimilarityTest, RefusesTablesWithoutAPlane) {
  const Matrix r = RotationMatrix(0, 0, 30);
  struct Case {
    const char* what;
    std::vector<Point3> sources;
  } cases[] = {
      {"two rows", {{0, 0, 0}, {1, 0, 0}}},
      {"three on one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {"one point three times", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(FitWeightedSimilarity(MakeRows(c.sources, r, Column(0, 0, 0), 1.0)).has_value())
        << c.what;
  }
  std::vector<WeightedRow> rows = MakeRows(kSources, r, Column(0, 0, 0), 1.0);
  rows[2].weight = 0.0;
  EXPECT_FALSE(FitWeightedSimilarity(rows).has_value()) << "a row without weight";
  EXPECT_TRUE(
      SpansPlane(MakeRows({{0, 0, 0}, {1000, 0, 0}, {500, 20, 0}}, r, Column(0, 0, 0), 1), true));
}

}  // namespace
}  // namespace korvanel

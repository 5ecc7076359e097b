// Tools > Triangulate points on a project: Bowyer-Watson with the enclosing helper points, the
// circumcircle rule, the angle filter and the numbers the helpers use up.
#include "model/triangulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "model/doc_fixture.h"
#include "support/random.h"

namespace korvanel::test {
namespace {

class TriangulationTest : public DocTest {
 protected:
  void SetUp() override { UseImages(2); }

  // Points 1, 2, ... at these positions on photograph 1, all selected.
  void Select(const std::vector<std::array<double, 2>>& points) {
    for (std::size_t k = 0; k < points.size(); ++k) {
      const int p = static_cast<int>(k) + 1;
      doc.SetPoint(1, p, points[k][0], points[k][1]);
      selected[p - 1] = 1;
    }
  }
  TriangulationOutcome Run() { return TriangulatePoints(doc, 1, selected); }

  std::vector<std::array<int, 5>> Polygons() const {
    std::vector<std::array<int, 5>> polygons;
    for (int n = 0; n < doc.polygonCount; ++n) {
      const PolygonRecord& p = doc.polygons[n];
      polygons.push_back({p.image, p.corners[0], p.corners[1], p.corners[2], p.corners[3]});
    }
    return polygons;
  }

  std::vector<std::uint8_t> selected = std::vector<std::uint8_t>(MAX_POINT_NUMBER, 0);
};

// Point 4 lies exactly on the circumcircle of triangle (3, 2, 1): not inside it.
TEST_F(TriangulationTest, SquareGivesTwoTrianglesInListOrder) {
  Select({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  ++doc.actionCounter;
  const int action = doc.actionCounter;
  EXPECT_EQ(Run(), TriangulationOutcome::kDone);
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 3, 2, 1, 1}, {1, 4, 3, 1, 1}}));
  // The helpers were 5, 6 and 7; they are gone and their numbers stay used.
  EXPECT_EQ(doc.highestPointNumber, 7);
  for (int p = 5; p <= 7; ++p) EXPECT_FALSE(doc.IsPointSet(1, p));
  EXPECT_EQ(doc.actionCounter, action + 1);
  // One action: a single Undo takes everything back.
  doc.Undo();
  EXPECT_EQ(doc.polygonCount, 0);
  for (int p = 5; p <= 7; ++p) EXPECT_FALSE(doc.IsPointSet(1, p));
  for (int p = 1; p <= 4; ++p) EXPECT_TRUE(doc.IsPointSet(1, p));
}

TEST_F(TriangulationTest, AngleThreshold) {
  struct Case {
    std::vector<std::array<double, 2>> points;
    double threshold;
    std::vector<std::array<int, 5>> polygons;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 0}, {50, 80}}, 5.0, {{1, 3, 2, 1, 1}}},
      // No triangle of the square has all angles above 60 degrees.
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 60.0, {}},
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0.0, {{1, 3, 2, 1, 1}, {1, 4, 3, 1, 1}}},
      // 1 degree at the far corner: kept at 0.5, dropped at 2.
      {{{0, 0}, {1000, 0}, {0, 17.4550649}}, 0.5, {{1, 3, 2, 1, 1}}},
      {{{0, 0}, {1000, 0}, {0, 17.4550649}}, 2.0, {}},
  };
  for (const Case& c : cases) {
    HeadlessServices fresh;
    CKorvanelDoc project(fresh.Get());
    project.imageCount = 1;
    project.settings.triangulationThreshold = c.threshold;
    std::vector<std::uint8_t> all(MAX_POINT_NUMBER, 0);
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      project.SetPoint(1, static_cast<int>(k) + 1, c.points[k][0], c.points[k][1]);
      all[k] = 1;
    }
    EXPECT_EQ(TriangulatePoints(project, 1, all), TriangulationOutcome::kDone);
    std::vector<std::array<int, 5>> polygons;
    for (int n = 0; n < project.polygonCount; ++n) {
      const PolygonRecord& p = project.polygons[n];
      polygons.push_back({p.image, p.corners[0], p.corners[1], p.corners[2], p.corners[3]});
    }
    EXPECT_EQ(polygons, c.polygons) << c.points.size() << " points, threshold " << c.threshold;
  }
}

// Collinear input: the helpers coincide or line up, nothing is inside their triangle, nothing is
// stored, and the three numbers are used up all the same.
TEST_F(TriangulationTest, PointsOnALineGiveNothing) {
  const std::vector<std::vector<std::array<double, 2>>> inputs = {
      {{10, 50}, {30, 50}, {70, 50}},          // horizontal
      {{40, 10}, {40, 30}, {40, 90}},          // vertical
      {{25, 25}},                              // one point
      {{0, 0}, {10, 10}, {30, 30}, {50, 50}},  // slanted: 0 and 180 degree triangles
  };
  for (const auto& points : inputs) {
    HeadlessServices fresh;
    CKorvanelDoc project(fresh.Get());
    project.imageCount = 1;
    std::vector<std::uint8_t> all(MAX_POINT_NUMBER, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
      project.SetPoint(1, static_cast<int>(k) + 1, points[k][0], points[k][1]);
      all[k] = 1;
    }
    const int n = project.highestPointNumber;
    EXPECT_EQ(TriangulatePoints(project, 1, all), TriangulationOutcome::kDone);
    EXPECT_EQ(project.polygonCount, 0) << points.size();
    EXPECT_EQ(project.highestPointNumber, n + 3);
    for (int p = n + 1; p <= n + 3; ++p) EXPECT_FALSE(project.IsPointSet(1, p));
  }
}

TEST_F(TriangulationTest, OnlySelectedPointsOfThisPhotographTakePart) {
  Select({{0, 0}, {100, 0}, {50, 80}});
  doc.SetPoint(1, 4, 50, 30);  // inside, not selected
  selected[4] = 1;             // point 5: selected, but on photograph 2 only
  doc.SetPoint(2, 5, 50, 20);
  EXPECT_EQ(Run(), TriangulationOutcome::kDone);
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 3, 2, 1, 1}}));
}

TEST_F(TriangulationTest, NothingSelectedOrNoFreeNumbersChangesNothing) {
  doc.SetPoint(1, 1, 10, 10);
  doc.SetPoint(2, 2, 20, 20);
  selected[1] = 1;  // set on photograph 2 only
  const std::size_t records = doc.undoStack.size();
  const int counter = doc.actionCounter;
  EXPECT_EQ(Run(), TriangulationOutcome::kNoPoints);

  // n + 3 = 5001 would need a number past the last one.
  selected[0] = 1;
  doc.SetPoint(2, 4998, 5, 5);
  const std::size_t before = doc.undoStack.size();
  EXPECT_EQ(Run(), TriangulationOutcome::kNoFreeNumbers);
  EXPECT_EQ(doc.undoStack.size(), before);
  EXPECT_EQ(doc.highestPointNumber, 4998);
  EXPECT_EQ(doc.actionCounter, counter);
  EXPECT_EQ(records + 1, before);
  // 4997 still leaves room for 4998 .. 5000.
  HeadlessServices fresh;
  CKorvanelDoc project(fresh.Get());
  project.imageCount = 1;
  project.SetPoint(1, 4995, 0, 0);
  project.SetPoint(1, 4996, 100, 0);
  project.SetPoint(1, 4997, 50, 80);
  std::vector<std::uint8_t> all(MAX_POINT_NUMBER, 0);
  all[4994] = all[4995] = all[4996] = 1;
  EXPECT_EQ(TriangulatePoints(project, 1, all), TriangulationOutcome::kDone);
  EXPECT_EQ(project.polygonCount, 1);
  EXPECT_EQ(project.highestPointNumber, 5000);
}

// Against the definition: no vertex lies strictly inside the circumcircle of a triangle of the
// result, and the triangles tile the enclosing triangle (2m - 5 triangles for m vertices when the
// three helpers form the hull and no four points are cocircular).
TEST(DelaunayTriangles, RandomPointsSatisfyTheEmptyCircleProperty) {
  SeededRandom random(7);
  std::vector<TriangulationVertex> v = {{-99000, -3000}, {-99000, 4000}, {101000, 500}};
  for (int k = 0; k < 300; ++k) v.push_back({1000.0 * random.Next(), 1000.0 * random.Next()});
  const std::vector<TriangulationTriangle> triangles = DelaunayTriangles(v);
  EXPECT_EQ(triangles.size(), 2 * v.size() - 5);
  double area = 0.0;
  for (const TriangulationTriangle& t : triangles) {
    const TriangulationVertex &a = v[t.first], &b = v[t.second], &c = v[t.third];
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    // In-circle determinant, sign-corrected for the triangle's orientation.
    const double orientation = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (static_cast<int>(k) == t.first || static_cast<int>(k) == t.second ||
          static_cast<int>(k) == t.third) {
        continue;
      }
      const double ax = a.x - v[k].x, ay = a.y - v[k].y;
      const double bx = b.x - v[k].x, by = b.y - v[k].y;
      const double cx = c.x - v[k].x, cy = c.y - v[k].y;
      const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) -
                         (bx * bx + by * by) * (ax * cy - cx * ay) +
                         (cx * cx + cy * cy) * (ax * by - bx * ay);
      const double scale = 1e-9 * (ax * ax + ay * ay + bx * bx + by * by + cx * cx + cy * cy);
      EXPECT_LE(orientation > 0 ? det : -det, scale * std::abs(orientation));
    }
  }
  const TriangulationVertex &a = v[0], &b = v[1], &c = v[2];
  const double enclosing = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  EXPECT_NEAR(area, enclosing, enclosing * 1e-9);
}

}  // namespace
}  // namespace korvanel::test

/*
 * Checks the document's queries and setters on data set directly, without loading photographs:
 * defaults, marks, nearest-point and nearest-line searches, rectangle and polygon hits, world
 * points and the scale factor. Photographs, points, lines and polygons are numbered from 1, and a
 * number out of range is answered as if nothing were there. UseImages comes before the marks are
 * queried, since a photograph above the count has none. A search that finds nothing reports the
 * distance 1000000.
 */
#include "model/korvanel_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc_fixture.h"

namespace korvanel {
namespace {

using test::DocTest;

TEST_F(DocTest, NewDocumentStartsEmptyWithItsDefaults) {
  EXPECT_EQ(doc.GetImageCount(), 0);
  EXPECT_EQ(doc.GetHighestPointNumber(), 0);
  EXPECT_EQ(doc.GetLineCount(), 0);
  EXPECT_EQ(doc.GetPolygonCount(), 0);
  // The fallback while no usable scale line exists.
  EXPECT_EQ(doc.ScaleFactor(), 1000.0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.currentTool, kToolPick);
  EXPECT_EQ(doc.actionCounter, 0);
  EXPECT_FALSE(doc.calculating);
  // Nothing is allocated for marks until one is set; the far corner of the table reads unmarked.
  EXPECT_TRUE(doc.marks.Row(1).empty());
  EXPECT_EQ(doc.marks.At(MAX_IMAGES, MAX_POINT_NUMBER).x, NOT_SET);
  for (int i = 0; i < MAX_IMAGES; ++i) {
    EXPECT_EQ(doc.focalLengthsMm[i], 50.0);
    for (int k = 0; k < CameraRecord::kValueCount; ++k) {
      EXPECT_EQ(doc.cameras[i].Value(k), NOT_SET) << "camera " << i << " value " << k;
      EXPECT_EQ(doc.cameraSigmas[i].Value(k), NOT_SET);
    }
  }
  EXPECT_FALSE(doc.IsWorldPointSet(1));
  EXPECT_FALSE(doc.IsPointSet(1, 1));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // The frame starts with the identity as rotation, but with 1 rather than 0 in each
      // translation component.
      EXPECT_EQ(doc.modelFrame.rotation.Get(i, j), i == j ? 1.0 : 0.0);
      EXPECT_EQ(doc.modelFrame.translation.Get(i, 1), 1.0);
    }
}

TEST_F(DocTest, PointQueriesRespectImageCountAndHighestPointNumber) {
  UseImages(2);
  doc.SetPoint(1, 3, 10.0, 20.0);
  // A cell above the highest number is never reported, whatever it holds.
  doc.marks.Set(1, 4, ImagePoint{1.0, 1.0});
  EXPECT_TRUE(doc.IsPointSet(1, 3));
  EXPECT_FALSE(doc.IsPointSet(1, 4));
  EXPECT_FALSE(doc.IsPointSet(2, 3));
  EXPECT_FALSE(doc.IsPointSet(3, 3));
  EXPECT_FALSE(doc.IsPointSet(0, 3));

  // The start value -1 separates two kinds of missing mark. Point 3 is in range but unmarked on
  // photograph 2, so NOT_SET is written; point 4 lies above the highest number, 3, so the outputs
  // are not touched.
  double x = -1, y = -1;
  doc.GetPoint(2, 3, x, y);
  EXPECT_EQ(x, NOT_SET);
  x = y = -1;
  doc.GetPoint(1, 4, x, y);
  EXPECT_EQ(x, -1.0);
  doc.GetPoint(1, 3, x, y);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 20.0);
}

TEST_F(DocTest, FindNearestPointKeepsTheLowestNumberOnTies) {
  UseImages(2);
  // A number no search returns, so an untouched output can be recognised. The distance, in
  // contrast, is written even when nothing is found.
  int point = -7;
  double distance = 0;
  doc.FindNearestPoint(1, 5, 5, point, distance);
  EXPECT_EQ(point, -7);
  EXPECT_EQ(distance, 1000000.0);

  // Points 9 and 4 are both 10 away from the origin, and 9 is set first, so the tie must go by
  // number and not by the order of marking. Point 1 of photograph 2 lies right on the origin and
  // would win if photographs were mixed up.
  doc.SetPoint(1, 9, 0.0, 10.0);
  doc.SetPoint(1, 4, 10.0, 0.0);
  doc.SetPoint(1, 6, 30.0, 30.0);
  doc.SetPoint(2, 1, 0.0, 0.0);
  doc.FindNearestPoint(1, 0.0, 0.0, point, distance);
  EXPECT_EQ(point, 4);
  EXPECT_DOUBLE_EQ(distance, 10.0);
  doc.FindNearestPoint(1, 29.0, 30.0, point, distance);
  EXPECT_EQ(point, 6);
  EXPECT_DOUBLE_EQ(distance, 1.0);

  point = -7;
  doc.FindNearestPoint(3, 0.0, 0.0, point, distance);
  EXPECT_EQ(point, -7);
  EXPECT_EQ(distance, 1000000.0);
}

TEST_F(DocTest, RectangleTestsIncludeBoundsInEitherCornerOrder) {
  UseImages(2);
  doc.SetPoint(1, 1, 10.0, 10.0);
  doc.SetPoint(1, 2, 20.0, 20.0);
  doc.SetPoint(1, 3, 20.0, 21.0);
  doc.SetPoint(1, 4, 10.0, 20.0);
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  // Corner 2 is given twice, so this polygon is really a triangle.
  doc.AddPolygon(1, {1, 2, 2, 4});
  doc.AddPolygon(2, {1, 2, 2, 4});
  struct Rect {
    double x1, y1, x2, y2;
  };
  // The same square three times, given from either end of one diagonal and then by the other.
  for (Rect r : {Rect{10, 10, 20, 20}, Rect{20, 20, 10, 10}, Rect{20, 10, 10, 20}}) {
    EXPECT_TRUE(doc.PointInRect(1, 1, r.x1, r.y1, r.x2, r.y2));
    EXPECT_TRUE(doc.PointInRect(1, 2, r.x1, r.y1, r.x2, r.y2));
    EXPECT_FALSE(doc.PointInRect(1, 3, r.x1, r.y1, r.x2, r.y2));
    EXPECT_TRUE(doc.LineInRect(1, 1, r.x1, r.y1, r.x2, r.y2));
    EXPECT_FALSE(doc.LineInRect(1, 2, r.x1, r.y1, r.x2, r.y2));
    EXPECT_TRUE(doc.PolygonInRect(1, 1, r.x1, r.y1, r.x2, r.y2));
    // Polygon 2 belongs to photograph 2, and photograph 2 has none of its corners.
    EXPECT_FALSE(doc.PolygonInRect(1, 2, r.x1, r.y1, r.x2, r.y2));
    EXPECT_FALSE(doc.PolygonInRect(2, 2, r.x1, r.y1, r.x2, r.y2));
  }
  EXPECT_FALSE(doc.PointInRect(1, 1, 10.5, 10, 20, 20));
  // Only two lines and two polygons exist. Number 3 is refused although the rectangle covers every
  // mark.
  EXPECT_FALSE(doc.LineInRect(1, 3, 0, 0, 100, 100));
  EXPECT_FALSE(doc.PolygonInRect(1, 3, 0, 0, 100, 100));
}

TEST(DistanceToSegment, ClampsToTheEndsAndHandlesZeroLength) {
  struct Case {
    double ax, ay, bx, by, px, py, expected;
  };
  // In the second row the nearest point is the end a, at offsets 3 and 4, hence 5. In the last the
  // foot is (5, 5), which is 5 away in both directions, hence the root of 50.
  const Case cases[] = {
      {0, 0, 10, 0, 5, 3, 3.0},   // foot inside the segment
      {0, 0, 10, 0, -3, 4, 5.0},  // before a
      {0, 0, 10, 0, 13, 4, 5.0},  // beyond b
      {2, 2, 2, 2, 5, 6, 5.0},    // zero length: distance to a
      {0, 0, 10, 10, 0, 10, std::sqrt(50.0)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DistanceToSegment(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.expected, 1e-12);
}

TEST_F(DocTest, FindNearestLineSkipsLinesWithoutBothPointsAndKeepsTheEarliest) {
  UseImages(1);
  doc.SetPoint(1, 1, 0.0, 0.0);
  doc.SetPoint(1, 2, 10.0, 0.0);
  doc.SetPoint(1, 3, 0.0, 10.0);
  doc.AddLine(1, 7);  // point 7 is not marked
  doc.AddLine(2, 3);
  doc.AddLine(1, 2);
  doc.AddLine(2, 1);  // the same segment again: the earlier line wins
  int line = 0;
  double distance = 0;
  doc.FindNearestLine(1, 5.0, -1.0, line, distance);
  EXPECT_EQ(line, 3);
  EXPECT_DOUBLE_EQ(distance, 1.0);
  line = 0;
  doc.FindNearestLine(2, 5.0, -1.0, line, distance);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(distance, 1000000.0);
}

class PolygonHitTest : public DocTest {
 protected:
  void SetUp() override {
    UseImages(2);
    // A square 0..10 and a concave arrow head on photograph 1, the same square on photograph 2.
    doc.SetPoint(1, 1, 0, 0);
    doc.SetPoint(1, 2, 10, 0);
    doc.SetPoint(1, 3, 10, 10);
    doc.SetPoint(1, 4, 0, 10);
    doc.SetPoint(1, 5, 20, 0);
    doc.SetPoint(1, 6, 30, 10);
    doc.SetPoint(1, 7, 20, 20);
    doc.SetPoint(1, 8, 25, 10);
    doc.AddPolygon(1, {1, 2, 3, 4});   // 1
    doc.AddPolygon(1, {5, 6, 7, 8});   // 2: concave at corner 8
    doc.AddPolygon(2, {1, 2, 3, 4});   // 3: owned by photograph 2
    doc.AddPolygon(1, {1, 2, 3, 99});  // 4: a corner that is not marked
  }
  // Also checks on every call that the distance agrees with the answer: 0 for a hit, 1000000 for
  // none. It starts at -1, so a search that failed to write it would be noticed.
  int Hit(int image, double x, double y) {
    int polygon = 0;
    double distance = -1;
    doc.FindPolygonAt(image, x, y, polygon, distance);
    EXPECT_EQ(distance, polygon == 0 ? 1000000.0 : 0.0);
    return polygon;
  }
};

TEST_F(PolygonHitTest, EvenOddRuleWithEdgesInside) {
  struct Case {
    double x, y;
    int expected;
  };
  // The arrow head's notch edge is at x = 22.5 for both y = 5 and y = 15, and its outer edge at x
  // = 25. So 24 and 23 are inside, 22 and 21 lie in the notch, and 26 is beyond the tip side.
  const Case cases[] = {
      {5, 5, 1},   {0, 5, 1},  {10, 5, 1},   {5, 0, 1},    {5, 10, 1},  // edges count
      {10, 10, 1}, {11, 5, 0}, {-0.1, 5, 0}, {5, 10.5, 0}, {24, 5, 2},
      {23, 15, 2}, {22, 5, 0},  // left of the notch's edge
      {21, 15, 0}, {26, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(1, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(PolygonHitTest, OnlyOwnedPolygonsAreFoundAndTheLastHitWins) {
  // Photograph 2 has no marked corners at all.
  EXPECT_EQ(Hit(2, 5, 5), 0);
  doc.SetPoint(2, 1, 0, 0);
  doc.SetPoint(2, 2, 10, 0);
  doc.SetPoint(2, 3, 10, 10);
  doc.SetPoint(2, 4, 0, 10);
  EXPECT_EQ(Hit(2, 5, 5), 3);
  EXPECT_EQ(Hit(1, 5, 5), 1);
  // The square of polygon 1 with its corners in the opposite order: the direction does not matter,
  // and as the later polygon it now wins.
  doc.AddPolygon(1, {4, 3, 2, 1});
  EXPECT_EQ(Hit(1, 5, 5), 5);
  EXPECT_EQ(Hit(3, 5, 5), 0);
}

TEST_F(DocTest, WorldPointsAndTheirRanges) {
  // 5000 is the highest number that is stored; 5001 below is ignored. No photographs are needed
  // for world points.
  doc.SetWorldPoint(5000, 1.0, 2.0, 3.0, 0.1, 0.2, 0.3);
  EXPECT_TRUE(doc.IsWorldPointSet(5000));
  EXPECT_TRUE(doc.IsModified());
  double x = 0, y = 0, z = 0, sx = 0, sy = 0, sz = 0;
  doc.GetWorldPointWithSigmas(5000, x, y, z, sx, sy, sz);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(z, 3.0);
  EXPECT_EQ(sy, 0.2);

  doc.SetModifiedFlag(false);
  doc.SetWorldPoint(5001, 1.0, 2.0, 3.0, 0.1, 0.2, 0.3);
  EXPECT_TRUE(doc.IsModified());  // marked although nothing was stored
  EXPECT_FALSE(doc.IsWorldPointSet(5001));
  EXPECT_FALSE(doc.IsWorldPointSet(0));
  x = -5;
  doc.GetWorldPoint(0, x, y, z);
  EXPECT_EQ(x, -5.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One coordinate that is not finite rejects the whole point, whereas such a sigma, as for point
  // 9, only turns into NOT_SET itself.
  doc.SetWorldPoint(7, nan, 0.0, 0.0, 0.1, 0.1, 0.1);
  doc.SetWorldPoint(8, 0.0, inf, 0.0, 0.1, 0.1, 0.1);
  EXPECT_FALSE(doc.IsWorldPointSet(7));
  EXPECT_FALSE(doc.IsWorldPointSet(8));
  doc.SetWorldPoint(9, 1.0, 1.0, 1.0, nan, 0.1, 0.1);
  doc.GetWorldPointWithSigmas(9, x, y, z, sx, sy, sz);
  EXPECT_EQ(sx, NOT_SET);
  EXPECT_EQ(sy, 0.1);
}

TEST_F(DocTest, ScaleFactorNeedsAScaleLineWithTwoDistinctSolvedEnds) {
  EXPECT_EQ(doc.ScaleFactor(), 1000.0);
  doc.AddLine(1, 2);
  doc.AddLine(3, 3);
  doc.scaleLength = 1000.0;
  doc.scaleLine = 1;
  EXPECT_EQ(doc.ScaleFactor(), 1000.0);  // ends not solved
  doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0, 0, 0);
  // The ends are 0.5 apart (0.3 and 0.4 as legs), so a scale length of 1000 gives 1000 / 0.5 =
  // 2000.
  doc.SetWorldPoint(2, 0.3, 0.4, 0.0, 0, 0, 0);
  doc.SetWorldPoint(3, 1.0, 1.0, 1.0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(doc.ScaleFactor(), 2000.0);
  // A length of zero cannot be divided by, so the fallback of 1000 applies.
  doc.scaleLine = 2;  // both ends coincide
  EXPECT_EQ(doc.ScaleFactor(), 1000.0);
  doc.scaleLine = 3;  // no such line
  EXPECT_EQ(doc.ScaleFactor(), 1000.0);
}

}  // namespace
}  // namespace korvanel

#include "model/point_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "doc_fixture.h"
#include "image/raster_image.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

class PointQualityTest : public test::DocTest {
 protected:
  // Photographs of `scene` (640 x 480) with the marks that `marked` (image, point) picks.
  void Load(const Scene& scene, bool (*marked)(int, int)) {
    for (int i = 1; i <= scene.imageCount(); ++i) {
      doc.images[i - 1] = std::make_unique<RasterImage>(640, 480);
      doc.imagePaths[i - 1] = "/photos/photo" + std::to_string(i) + ".jpg";
      doc.imageCount = i;
      doc.focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / scene.camera(i).imageWidth;
    }
    for (int i = 1; i <= scene.imageCount(); ++i) {
      for (int p = 1; p <= scene.pointCount(); ++p) {
        if (marked(i, p)) doc.SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
      }
    }
    doc.ClearUndo();
  }

  // The residual of the mark of `point` on `image`, by the document's own projection.
  double Residual(int image, int point) const {
    double x = 0, y = 0, mx = 0, my = 0;
    doc.ProjectPoint(image, point, x, y);
    doc.GetPoint(image, point, mx, my);
    return std::hypot(x - mx, y - my);
  }
};

void ExpectNear(const std::optional<double>& actual, const std::optional<double>& expected,
                double tolerance, int point) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << "point " << point;
  if (expected) {
    EXPECT_NEAR(*actual, *expected, tolerance) << "point " << point;
  }
}

// Points 1 .. 14 on every photograph, 15 on photograph 1 only, 16 on photographs 1 and 2.
bool SceneMarks(int image, int point) {
  return point <= 14 || (point == 15 && image == 1) || (point == 16 && image <= 2);
}

TEST_F(PointQualityTest, FiguresOfACalculatedSceneMatchAnIndependentCount) {
  SceneOptions options;
  options.cameraCount = 4;
  options.pointCount = 16;
  options.ballRadius = 2.5;
  options.pixelNoise = 0.6;
  const Scene scene = MakeScene(options);
  Load(scene, SceneMarks);
  doc.Calculate();
  EXPECT_TRUE(services.prompts.messages().empty());
  ASSERT_TRUE(doc.cameras[0].IsSolved());
  ASSERT_TRUE(doc.IsWorldPointSet(16));
  ASSERT_FALSE(doc.IsWorldPointSet(15));

  // A scale line of 250 mm between points 1 and 2.
  doc.AddLine(1, 2);
  doc.scaleLine = doc.lineCount;
  doc.scaleLength = 250.0;
  double x1, y1, z1, x2, y2, z2;
  doc.GetWorldPoint(1, x1, y1, z1);
  doc.GetWorldPoint(2, x2, y2, z2);
  const double scale =
      250.0 / std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1) + (z2 - z1) * (z2 - z1));
  // Photograph 4 loses its camera; point 21 is solved but marked only there, point 20 is
  // marked without a world point, 17 .. 19 are never marked.
  doc.cameras[3].alpha = NOT_SET;
  doc.SetPoint(4, 21, 300.0, 200.0);
  doc.SetWorldPoint(21, 0.1, 0.2, 8.0, 0.01, 0.02, 0.03);
  doc.SetPoint(2, 20, 100.0, 100.0);

  const std::vector<PointQuality> entries = ComputePointQuality(doc);
  std::vector<int> numbers;
  for (const PointQuality& e : entries) numbers.push_back(e.point);
  EXPECT_EQ(numbers,
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21}));

  double worst = 0;
  for (const PointQuality& e : entries) {
    int photographs = 0;
    std::optional<double> largest;
    for (int image = 1; image <= doc.imageCount; ++image) {
      if (!doc.IsPointSet(image, e.point)) continue;
      ++photographs;
      if (image == 4 || !doc.IsWorldPointSet(e.point)) continue;
      largest = std::max(largest.value_or(0.0), Residual(image, e.point));
    }
    EXPECT_EQ(e.photographs, photographs) << e.point;
    ExpectNear(e.largestResidual, largest, 1e-9, e.point);
    std::optional<double> sx, sy, sz;
    if (doc.IsWorldPointSet(e.point)) {
      double x, y, z, sigmaX, sigmaY, sigmaZ;
      doc.GetWorldPointWithSigmas(e.point, x, y, z, sigmaX, sigmaY, sigmaZ);
      sx = scale * sigmaX;
      sy = scale * sigmaY;
      sz = scale * sigmaZ;
      EXPECT_GT(sigmaX, 0.0) << e.point;
    }
    ExpectNear(e.sigmaX, sx, 1e-9 * scale, e.point);
    ExpectNear(e.sigmaY, sy, 1e-9 * scale, e.point);
    ExpectNear(e.sigmaZ, sz, 1e-9 * scale, e.point);
    worst = std::max(worst, e.largestResidual.value_or(0.0));
  }
  // The noise moves marks by up to 0.6 pixels in x and y: the residuals are of that size.
  EXPECT_GT(worst, 0.05);
  EXPECT_LT(worst, 1.5);
  EXPECT_EQ(entries[14].photographs, 1);  // point 15
  EXPECT_FALSE(entries[14].largestResidual);
  EXPECT_FALSE(entries[14].sigmaX);
  EXPECT_FALSE(entries[17].largestResidual);  // point 21: marked only on the unoriented one
  EXPECT_NEAR(*entries[17].sigmaZ, 0.03 * scale, 1e-12 * scale);
}

TEST_F(PointQualityTest, WithoutACalculationOnlyTheCountsAreKnown) {
  UseImages(3);
  doc.SetPoint(1, 4, 10, 10);
  doc.SetPoint(3, 4, 12, 10);
  doc.SetPoint(2, 2, 10, 10);
  doc.DeletePoint(2, 2);  // highestPointNumber stays 4, point 2 is marked nowhere
  const std::vector<PointQuality> entries = ComputePointQuality(doc);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].point, 4);
  EXPECT_EQ(entries[0].photographs, 2);
  EXPECT_FALSE(entries[0].largestResidual);
  EXPECT_FALSE(entries[0].sigmaX || entries[0].sigmaY || entries[0].sigmaZ);
}

TEST(PointQualitySortTest, AnyColumnEitherWayStableWithAbsentValuesLast) {
  const std::optional<double> none;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // point, photographs, residual, sigmaX, sigmaY, sigmaZ, place among the probably wrong marks
  const std::vector<PointQuality> entries = {
      {1, 3, 0.5, 2.0, none, 1.0, none, 0}, {2, 2, none, none, none, 1.0, none, 0},
      {3, 3, 1.5, 1.0, none, 3.0, 2.0, 1},  {4, 2, nan, 4.0, none, 2.0, none, 0},
      {5, 4, 0.5, 3.0, none, 1.0, 1.0, 2},
  };
  struct Case {
    PointQualityColumn column;
    bool ascending;
    std::vector<int> order;
  };
  const Case cases[] = {
      {PointQualityColumn::kPoint, false, {5, 4, 3, 2, 1}},
      {PointQualityColumn::kPhotographs, true, {2, 4, 1, 3, 5}},
      {PointQualityColumn::kPhotographs, false, {5, 1, 3, 2, 4}},
      // Equal residuals keep their order; not a number sorts with the absent ones.
      {PointQualityColumn::kLargestResidual, true, {1, 5, 3, 2, 4}},
      {PointQualityColumn::kLargestResidual, false, {3, 1, 5, 2, 4}},
      {PointQualityColumn::kSigmaX, true, {3, 1, 5, 4, 2}},
      {PointQualityColumn::kSigmaX, false, {4, 5, 1, 3, 2}},
      {PointQualityColumn::kSigmaY, false, {1, 2, 3, 4, 5}},
      {PointQualityColumn::kSigmaZ, false, {3, 4, 1, 2, 5}},
      {PointQualityColumn::kSuspect, true, {5, 3, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    std::vector<PointQuality> sorted = entries;
    SortPointQuality(sorted, c.column, c.ascending);
    std::vector<int> order;
    for (const PointQuality& e : sorted) order.push_back(e.point);
    EXPECT_EQ(order, c.order) << static_cast<int>(c.column) << (c.ascending ? " up" : " down");
  }
  // Sorting back by point number restores the list.
  std::vector<PointQuality> sorted = entries;
  SortPointQuality(sorted, PointQualityColumn::kSigmaZ, false);
  SortPointQuality(sorted, PointQualityColumn::kPoint);
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].point, entries[i].point);
}

}  // namespace
}  // namespace korvanel

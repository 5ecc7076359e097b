#include "views/residual_overlay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "solver/camera_model.h"
#include "views/view_fixture.h"

namespace korvanel::test {
namespace {

constexpr QRgb kMagenta = 0xFF000000u | kResidualRgb;
constexpr QRgb kLengthBox = 0xFF000000u | kLineLengthBoxRgb;

// The smallest rectangle holding every pixel of one colour.
QRect Bounds(const QImage& frame, QRgb colour) {
  QRect bounds;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (frame.pixel(x, y) == colour) bounds = bounds.united(QRect(x, y, 1, 1));
  return bounds;
}

// Photograph 1 (200 x 200) seen by a solved camera; marks are placed relative to where the
// camera puts their world points.
class OverlayTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(200, 200, 0x336699));
    LookStraightDown(doc.cameras[0], 500.0, 200.0, 200.0);
    doc.settings.showPoints = 0;
    doc.settings.showLines = 0;
  }

  // World point `point` at (x, y, 0) and its mark `offset` pixels from its projection.
  QPointF Place(int point, double x, double y, QPointF offset) {
    doc.SetWorldPoint(point, x, y, 0.0, 0.001, 0.001, 0.001);
    const PixelPosition at = ProjectPoint(doc.cameras[0], Point3{x, y, 0.0});
    const double px = at.x, py = at.y;
    EXPECT_TRUE(px > 20 && px < 180 && py > 20 && py < 180) << px << "," << py;
    doc.SetPoint(1, point, px + offset.x(), py + offset.y());
    return {px + offset.x(), py + offset.y()};
  }
};

TEST_F(OverlayTest, ResidualVectorPointsToTheProjectionMagnified) {
  // The projection lies 2 pixels right of the mark: with magnification 10 the vector runs 20
  // pixels to the right, and nothing of it lies left of the mark.
  const QPointF mark = Place(1, 0.0, 0.0, QPointF(-2.0, 0.0));
  doc.settings.residualMagnification = 10.0;
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kMagenta, QRect(0, 0, 200, 200)), 0);

  doc.settings.showResidual = 1;
  const QImage frame = Draw(1, 200, 200, 1.0);
  const int x = static_cast<int>(std::trunc(mark.x() + 0.5));
  const int y = static_cast<int>(std::trunc(mark.y() + 0.5));
  const int drawn = CountColour(frame, kMagenta, frame.rect());
  EXPECT_GE(drawn, 19);
  EXPECT_LE(drawn, 21);
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(x + 1, y, 18, 1)), 18);
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(0, 0, x, 200)), 0);
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(x + 22, 0, 200, 200)), 0);

  // Zoom and magnification both scale it: 3 x 2 pixels at zoom 2 are 12 window pixels.
  doc.settings.residualMagnification = 3.0;
  const QImage zoomed = Draw(1, 400, 400, 2.0);
  const int zoomedCount = CountColour(zoomed, kMagenta, zoomed.rect());
  EXPECT_GE(zoomedCount, 11);
  EXPECT_LE(zoomedCount, 13);
}

TEST_F(OverlayTest, ResidualsAboveTheWarningStandOutWider) {
  doc.settings.showResidual = 1;
  doc.settings.residualMagnification = 2.0;
  doc.settings.residualWarning = 5.0;
  const QPointF small = Place(1, -0.5, -0.5, QPointF(0.0, 4.0));  // vector 8 pixels upwards
  const QPointF large = Place(2, 0.5, 0.5, QPointF(0.0, -6.0));   // 12 pixels downwards
  const QImage frame = Draw(1, 200, 200, 1.0);
  const int sx = static_cast<int>(std::trunc(small.x() + 0.5));
  const int sy = static_cast<int>(std::trunc(small.y() + 0.5));
  const int lx = static_cast<int>(std::trunc(large.x() + 0.5));
  const int ly = static_cast<int>(std::trunc(large.y() + 0.5));
  // One pixel wide above the small mark, nothing below it.
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(sx - 3, sy - 7, 7, 6)), 6);
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(sx - 3, sy + 1, 7, 5)), 0);
  // Three pixels wide below the large one.
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(lx - 3, ly + 1, 7, 10)), 30);
  EXPECT_EQ(CountColour(frame, kMagenta, QRect(lx - 3, ly - 6, 7, 5)), 0);
}

TEST_F(OverlayTest, NoVectorWithoutACameraOrAWorldPoint) {
  doc.settings.showResidual = 1;
  Place(1, 0.0, 0.0, QPointF(3.0, 3.0));
  doc.SetPoint(1, 2, 50.0, 50.0);  // no world point
  EXPECT_GT(CountColour(Draw(1, 200, 200, 1.0), kMagenta, QRect(0, 0, 200, 200)), 0);
  doc.cameras[0].Clear();
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kMagenta, QRect(0, 0, 200, 200)), 0);
}

TEST_F(OverlayTest, TheStatusSaysTheMagnificationAndTheLargestResidual) {
  doc.settings.residualMagnification = 10.0;
  Place(1, 0.0, 0.0, QPointF(0.3, 0.4));   // 0.5 px
  Place(2, 0.5, 0.5, QPointF(-0.6, 0.8));  // 1 px
  EXPECT_EQ(ResidualVectorsStatus(doc, 1), "Residual vectors \u00d710, largest 1.00 px");
  doc.cameras[0].Clear();
  EXPECT_EQ(ResidualVectorsStatus(doc, 1),
            "Residual vectors \u00d710, no calculated point on this photograph");
}

TEST_F(OverlayTest, LineLengthSitsOnTheMidpointOfSolvedLines) {
  doc.SetPoint(1, 1, 40.0, 60.0);
  doc.SetPoint(1, 2, 160.0, 60.0);
  doc.SetPoint(1, 3, 100.0, 160.0);
  doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.SetWorldPoint(2, 3.0, 4.0, 0.0, 0.0, 0.0, 0.0);
  doc.AddLine(1, 2);
  doc.AddLine(2, 3);  // point 3 has no world point: no length
  doc.settings.showLineLengths = 1;
  const QImage frame = Draw(1, 200, 200, 1.0);
  // One box, centred on (100, 60).
  const QRect box = Bounds(frame, kLengthBox);
  EXPECT_NEAR(box.center().x(), 100, 1);
  EXPECT_NEAR(box.center().y(), 60, 1);
  EXPECT_GT(box.width(), 20);
  EXPECT_LT(box.width(), 120);

  // Scrolled, it moves with the line; switched off it goes.
  EXPECT_EQ(Bounds(Draw(1, 200, 200, 1.0, 10, 20), kLengthBox), box.translated(-10, -20));
  doc.settings.showLineLengths = 0;
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kLengthBox, QRect(0, 0, 200, 200)), 0);
}

TEST_F(OverlayTest, AShortLinesLengthIsNotHiddenUnderItsEndsMarkers) {
  // Ends 12 pixels apart: the markers reach over the middle, where the label stands.
  doc.SetPoint(1, 1, 94.0, 60.0);
  doc.SetPoint(1, 2, 106.0, 60.0);
  doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.SetWorldPoint(2, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.AddLine(1, 2);
  doc.settings.showLineLengths = 1;
  doc.settings.markerSize = 20.0;
  const QImage alone = Draw(1, 200, 200, 1.0);
  doc.settings.showPoints = 1;
  const QImage marked = Draw(1, 200, 200, 1.0);
  // Every pixel of the label's box is still there with the markers drawn.
  const int box = CountColour(alone, kLengthBox, alone.rect());
  ASSERT_GT(box, 50);
  EXPECT_EQ(CountColour(marked, kLengthBox, marked.rect()), box);
}

TEST_F(OverlayTest, CrowdedLineLengthsDoNotCoverEachOther) {
  // Two parallel lines four pixels apart: at 100 % the second label would cover the first.
  doc.SetPoint(1, 1, 40.0, 60.0);
  doc.SetPoint(1, 2, 160.0, 60.0);
  doc.SetPoint(1, 3, 40.0, 64.0);
  doc.SetPoint(1, 4, 160.0, 64.0);
  for (int p = 1; p <= 4; ++p) doc.SetWorldPoint(p, p, 0.0, p % 2, 0.0, 0.0, 0.0);
  doc.AddLine(1, 2);
  doc.AddLine(3, 4);
  doc.settings.showLineLengths = 1;
  const QRect one = Bounds(Draw(1, 200, 200, 1.0), kLengthBox);
  EXPECT_NEAR(one.center().y(), 60, 1);  // the lower line number's label stays
  EXPECT_LT(one.height(), 20);
  // At 400 % they are 16 pixels apart and both are labelled.
  const QRect both = Bounds(Draw(1, 800, 800, 4.0), kLengthBox);
  EXPECT_NEAR(both.center().y(), (240 + 256) / 2, 2);
  EXPECT_NEAR(both.height(), 16 + one.height(), 2);
}

TEST_F(OverlayTest, ModelLengthsAreMillimetresOnlyWithAUsableScaleLine) {
  doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.SetWorldPoint(2, 3.0, 4.0, 0.0, 0.0, 0.0, 0.0);
  doc.AddLine(1, 2);
  EXPECT_EQ(FormatModelLength(doc, 5000.0), "5000.00");
  doc.scaleLine = 1;
  doc.scaleLength = 250.0;
  EXPECT_EQ(FormatModelLength(doc, 25.004), "25.00 mm");
  // A scale line whose ends coincide gives no unit.
  doc.SetWorldPoint(2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(FormatModelLength(doc, 12.25), "12.25");
}

}  // namespace
}  // namespace korvanel::test

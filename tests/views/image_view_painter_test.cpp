#include "views/image_view_painter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "views/view_fixture.h"
#include "views/view_selection.h"

namespace korvanel::test {
namespace {

// One grey in two forms: the raster takes it without alpha, and the frame's pixels come back with
// alpha 0xFF. The two must change together.
constexpr unsigned kPhotoRgb = 0x404040;
constexpr QRgb kPhoto = 0xFF404040;

// The count covers the whole frame, 50 * 40 = 2000 pixels, so not even a background may be painted
// over the colour the frame starts with.
TEST_F(DrawingTest, ViewWithoutPhotographDrawsNothing) {
  const QImage untouched = Draw(1, 50, 40, 1.0);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(CountColour(untouched, qRgb(1, 2, 3), untouched.rect()), 50 * 40);
  doc.imageCount = 1;  // a slot without a raster
  Draw(1, 50, 40, 1.0);
  EXPECT_FALSE(drawn);
}

TEST_F(DrawingTest, AreaBeyondThePhotographIsGrey) {
  SetPhotograph(1, SolidRaster(100, 80, kPhotoRgb));
  const QImage frame = Draw(1, 200, 100, 0.5);
  ASSERT_TRUE(drawn);
  // The photograph covers 50 x 40 window pixels; right of it and below it all is grey.
  EXPECT_EQ(CountColour(frame, kPhoto, QRect(0, 0, 50, 40)), 50 * 40);
  // Both grey areas start 2 pixels past the photograph's edge, at 52 and 42, because scaling may
  // move that edge slightly.
  EXPECT_EQ(CountColour(frame, kGrey, QRect(52, 0, 148, 100)), 148 * 100);
  EXPECT_EQ(CountColour(frame, kGrey, QRect(0, 42, 200, 58)), 200 * 58);
  // The strip left out above may be photograph or grey, but the sum leaves no room for a third
  // colour.
  EXPECT_EQ(CountColour(frame, kPhoto, frame.rect()) + CountColour(frame, kGrey, frame.rect()),
            200 * 100);
}

// Nearest-neighbour scaling: every window pixel is a copy of a photograph pixel. The source
// rectangle (W / zoom wide) is stretched onto W + 1 window pixels; with W + 1 a multiple of the
// zoom that is exact replication.
TEST_F(DrawingTest, PhotographIsScaledByPixelReplication) {
  // Red repeats only after 256 columns and green after 256 rows, so within 120 x 90 each pixel has
  // a colour of its own and a match proves which source pixel was copied.
  auto colour = [](int x, int y) {
    return static_cast<unsigned>((x * 7 % 256) << 16 | (y * 5 % 256) << 8 | 0x11);
  };
  SetPhotograph(1, MakeRaster(120, 90, colour));
  doc.settings.bilinearZoom = 0;  // smoothing below 100 % has its own tests
  // 159 + 1 = 160 is 40 source pixels times 4, and 119 + 1 = 120 is 30 times 4. Scrolling by (40,
  // 20) at zoom 4 starts at source pixel (10, 5), so window pixel (9, 0) must show source (10 + 9
  // / 4, 5) = (12, 5).
  const QImage zoomed = Draw(1, 159, 119, 4.0, 40, 20);
  for (int y = 0; y < 119; ++y) {
    for (int x = 0; x < 159; ++x) {
      ASSERT_EQ(zoomed.pixel(x, y) & 0xFFFFFF, colour(10 + x / 4, 5 + y / 4)) << x << "," << y;
    }
  }
  // Otherwise each source pixel still fills a run of 4 or 5 pixels, in order from the
  // rectangle's left edge.
  const QImage stretched = Draw(1, 160, 120, 4.0, 40, 20);
  // `column` is the source column expected now and `run` the number of window pixels it has filled
  // so far.
  int column = 10, run = 0;
  for (int x = 0; x < 160; ++x) {
    const unsigned shown = stretched.pixel(x, 0) & 0xFFFFFF;
    // A new colour ends the run, whose length is checked before moving on by exactly one column.
    // The assertion after this block then fails if a source column was skipped or repeated.
    if (shown != colour(column, 5)) {
      ASSERT_TRUE(run == 4 || run == 5) << x;
      ++column;
      run = 0;
    }
    ASSERT_EQ(shown, colour(column, 5)) << x;
    ++run;
  }
  // 160 / 4 = 40 source columns starting at 10 end at 49.
  EXPECT_EQ(column, 49);

  // Zoomed out, each window pixel is one of the pixels of its 2 x 2 block, give or take the one
  // pixel that the stretch onto W + 1 pixels moves over the window.
  const QImage reduced = Draw(1, 60, 45, 0.5);
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 60; ++x) {
      const unsigned shown = reduced.pixel(x, y) & 0xFFFFFF;
      bool found = false;
      // Window row 10 accepts source rows 18 to 21: its own block, 20 and 21, and the two before
      // it. The lower bound stops at 0 for the first row, and the last row, 44, reaches 89, the
      // raster's last.
      for (int sy = std::max(0, 2 * y - 2); sy <= 2 * y + 1; ++sy) {
        for (int sx = std::max(0, 2 * x - 2); sx <= 2 * x + 1; ++sx) {
          found = found || shown == colour(sx, sy);
        }
      }
      ASSERT_TRUE(found) << x << "," << y;
    }
  }
}

class MarkerTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(100, 100, kPhotoRgb));
    SetPhotograph(2, SolidRaster(100, 100, kPhotoRgb));
    doc.SetPoint(1, 1, 20, 20);  // on photograph 1 only
    doc.SetPoint(1, 2, 50, 50);  // on both photographs
    doc.SetPoint(2, 2, 60, 60);
    doc.SetPoint(1, 3, 80, 30);
  }
};

TEST_F(MarkerTest, ColourTellsSelectionAndReferences) {
  QImage frame = Draw(1, 100, 100, 1.0);
  EXPECT_EQ(frame.pixel(20, 20), kRed);
  EXPECT_EQ(frame.pixel(50, 50), kGreen);
  EXPECT_EQ(frame.pixel(80, 30), kRed);

  ViewSelection selection;
  selection.points.Select(1);
  state.selection = &selection;
  doc.referencePoint = 3;
  frame = Draw(1, 100, 100, 1.0);
  EXPECT_EQ(frame.pixel(20, 20), kYellow);
  EXPECT_EQ(frame.pixel(80, 30), kYellow);
  EXPECT_EQ(frame.pixel(50, 50), kGreen);
}

TEST_F(MarkerTest, ArmsAreHalfTheMarkerSizeLong) {
  doc.settings.markerSize = 10.0;  // arms of 5 pixels each side
  const QImage frame = Draw(1, 100, 100, 1.0);
  for (int d = -5; d <= 5; ++d) {
    EXPECT_EQ(frame.pixel(20 + d, 20), kRed) << d;
    EXPECT_EQ(frame.pixel(20, 20 + d), kRed) << d;
  }
  EXPECT_EQ(frame.pixel(14, 20), kPhoto);
  EXPECT_EQ(frame.pixel(26, 20), kPhoto);
  EXPECT_EQ(frame.pixel(20, 26), kPhoto);
  EXPECT_EQ(frame.pixel(21, 21), kPhoto);
  // Two arms of 11 pixels share the centre: 11 + 11 - 1 = 21, so nothing else in the area is red.
  EXPECT_EQ(CountColour(frame, kRed, QRect(10, 10, 20, 20)), 21);
}

// A found target's mark is the cross in a square of the same colour; a hand-made one has no
// square.
TEST_F(MarkerTest, FoundTargetsHaveASquareAroundTheirCross) {
  doc.settings.markerSize = 10.0;
  doc.SetPoint(1, 4, 60, 80, /*target=*/true);
  const QImage frame = Draw(1, 100, 100, 1.0);
  // The cross's 21 pixels and the square's 40, which the arms' ends touch.
  EXPECT_EQ(CountColour(frame, kRed, QRect(50, 70, 21, 21)), 21 + 40 - 4);
  for (const QPoint corner : {QPoint(55, 75), QPoint(65, 75), QPoint(55, 85), QPoint(65, 85)})
    EXPECT_EQ(frame.pixel(corner), kRed) << corner.x() << "," << corner.y();
  EXPECT_EQ(frame.pixel(61, 81), kPhoto);
  EXPECT_EQ(frame.pixel(15, 15), kPhoto);  // point 1, made by hand
}

TEST_F(MarkerTest, MarkersFollowZoomAndScroll) {
  const QImage frame = Draw(1, 100, 100, 2.0, 10, 30);
  // Point 2 at (50, 50) is at content (100, 100), window (90, 70).
  EXPECT_EQ(frame.pixel(90, 70), kGreen);
  doc.settings.showPoints = 0;
  EXPECT_EQ(Draw(1, 100, 100, 2.0, 10, 30).pixel(90, 70), kPhoto);
}

TEST_F(MarkerTest, MarkersAtTheWindowEdgeAreClipped) {
  // Point 1 at (20, 20) shows 3 pixels left of the window: only its horizontal arm's right end.
  const QImage frame = Draw(1, 100, 100, 1.0, 23, 20);
  EXPECT_EQ(frame.pixel(0, 0), kRed);
  EXPECT_EQ(frame.pixel(2, 0), kRed);
  EXPECT_EQ(frame.pixel(3, 0), kPhoto);
  // The area is kept to 40 x 40 because point 3, also red, shows at (57, 10).
  EXPECT_EQ(CountColour(frame, kRed, QRect(0, 0, 40, 40)), 3);
  // Entirely outside, above the window.
  EXPECT_EQ(CountColour(Draw(1, 100, 100, 1.0, 23, 26), kRed, QRect(0, 0, 40, 40)), 0);
}

TEST_F(MarkerTest, NumbersStandOnAWhiteBox) {
  doc.settings.showPointNumbers = 1;
  const QImage frame = Draw(1, 100, 100, 1.0);
  // Point 2 at (50, 50): its box starts 2 pixels right of and below the mark, one line high.
  QFont font(QStringLiteral("Arial"));
  // Family and size must match the painter's font, since the expected box is measured from them.
  font.setPointSize(8);
  const QFontMetrics metrics(font, &frame);
  const QRect label(52, 52, metrics.horizontalAdvance(QStringLiteral("2")), metrics.height());
  // Guards against an empty label, for which the checks below would mean little.
  ASSERT_GT(label.width(), 2);
  EXPECT_GT(CountColour(frame, kWhite, label), 0);
  EXPECT_GT(CountDark(frame, label), 0);
  EXPECT_EQ(frame.pixel(51, 51), kPhoto);
  // QRect::right() is the last column inside the box, so one more is the first column outside it.
  EXPECT_EQ(frame.pixel(label.right() + 1, label.top()), kPhoto);
}

class LineTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(100, 100, kPhotoRgb));
    doc.SetPoint(1, 1, 10, 60);
    doc.SetPoint(1, 2, 90, 60);
    doc.AddLine(1, 2);
    doc.settings.showPoints = 0;
  }
  // Both end points are drawn, so columns 10 to 90 make 81 pixels.
  QRect Row() const { return QRect(10, 60, 81, 1); }
};

TEST_F(LineTest, DottedWhiteWithBlackGaps) {
  const QImage frame = Draw(1, 100, 100, 1.0);
  const int white = CountColour(frame, kWhite, Row());
  const int black = CountColour(frame, kBlack, Row());
  EXPECT_GT(white, 15);
  EXPECT_GT(black, 30);
  // The dots and gaps fill the row completely, so the gaps are painted rather than left open. The
  // bounds above leave the exact dot pattern free.
  EXPECT_EQ(white + black, 81);
  EXPECT_EQ(CountColour(frame, kPhoto, QRect(0, 59, 100, 1)), 100);
}

TEST_F(LineTest, SelectedLineHasRedGaps) {
  ViewSelection selection;
  selection.lines.Select(1);
  state.selection = &selection;
  const QImage frame = Draw(1, 100, 100, 1.0);
  const int white = CountColour(frame, kWhite, Row());
  const int red = CountColour(frame, kRed, Row());
  EXPECT_GT(red, 30);
  EXPECT_EQ(white + red, 81);
}

TEST_F(LineTest, LineWithAnEndNotOnThisPhotographIsSkipped) {
  doc.DeletePoint(1, 2);
  const QImage frame = Draw(1, 100, 100, 1.0);
  // The whole frame is checked, not just Row(), so a line drawn to some wrong end would be noticed
  // too.
  EXPECT_EQ(CountColour(frame, kPhoto, frame.rect()), 100 * 100);
  doc.settings.showLines = 0;
}

class PolygonTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(100, 100, kPhotoRgb));
    SetPhotograph(2, SolidRaster(100, 100, kPhotoRgb));
    const int corners[4][2] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    for (int image = 1; image <= 2; ++image) {
      for (int k = 0; k < 4; ++k) doc.SetPoint(image, k + 1, corners[k][0], corners[k][1]);
    }
    doc.settings.showPoints = 0;
  }
  // Columns and rows 25 to 74 keep clear of the outline at 20 and 80, so only the hatch is
  // counted.
  QRect Inside() const { return QRect(25, 25, 50, 50); }
};

// OR mode: white stays white, black gaps leave the photograph, red gaps tint it.
TEST_F(PolygonTest, HatchIsOredIntoThePhotograph) {
  doc.AddPolygon(1, {1, 2, 3, 4});
  QImage frame = Draw(1, 100, 100, 1.0);
  int white = CountColour(frame, kWhite, Inside());
  int photo = CountColour(frame, kPhoto, Inside());
  EXPECT_GT(white, 200);
  EXPECT_GT(photo, 1000);
  EXPECT_EQ(white + photo, 50 * 50);
  EXPECT_EQ(frame.pixel(50, 20), kWhite);  // outline
  EXPECT_EQ(frame.pixel(10, 10), kPhoto);

  ViewSelection selection;
  selection.polygons.Select(1);
  state.selection = &selection;
  frame = Draw(1, 100, 100, 1.0);
  white = CountColour(frame, kWhite, Inside());
  const int tinted = CountColour(frame, qRgb(0xFF, 0x40, 0x40), Inside());
  EXPECT_GT(tinted, 1000);
  EXPECT_EQ(white + tinted, 50 * 50);
}

// The corners are set on both photographs, so ownership alone decides whether the polygon appears.
// Switching polygons off wins even on the owner's view with all polygons shown.
TEST_F(PolygonTest, OnlyTheOwnersPolygonsUnlessAllAreShown) {
  doc.AddPolygon(2, {1, 2, 3, 4});
  EXPECT_EQ(CountColour(Draw(1, 100, 100, 1.0), kWhite, Inside()), 0);
  EXPECT_GT(CountColour(Draw(2, 100, 100, 1.0), kWhite, Inside()), 200);
  doc.settings.showAllPolygons = 1;
  EXPECT_GT(CountColour(Draw(1, 100, 100, 1.0), kWhite, Inside()), 200);
  doc.settings.showPolygons = 0;
  EXPECT_EQ(CountColour(Draw(2, 100, 100, 1.0), kWhite, Inside()), 0);
}

TEST_F(PolygonTest, SkippedWithAnUnsetCornerOrAnOwnerOutsideTheProject) {
  doc.AddPolygon(1, {1, 2, 3, 4});
  doc.DeletePoint(1, 3);
  EXPECT_EQ(CountColour(Draw(1, 100, 100, 1.0), kPhoto, QRect(0, 0, 100, 100)), 100 * 100);
  doc.SetPoint(1, 3, 80, 80);
  // Without this setting owner 7 would be passed over merely for not being photograph 1, and the
  // check below would say nothing about owners outside the project.
  doc.settings.showAllPolygons = 1;
  doc.polygons[0].image = 7;  // as a project file may hold
  EXPECT_EQ(CountColour(Draw(1, 100, 100, 1.0), kWhite, Inside()), 0);
}

// Two converging cameras: the second is turned by 10 degrees and moved sideways.
class EpipolarTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(200, 200, kPhotoRgb));
    SetPhotograph(2, SolidRaster(200, 200, kPhotoRgb));
    doc.SetPoint(1, 1, 50, 120);
    doc.SetPoint(2, 1, 120, 70);
    doc.settings.showPoints = 0;
    selection.points.Select(1);
    state.selection = &selection;
  }
  void Orient() {
    for (int k = 0; k < 2; ++k) {
      CameraRecord& camera = doc.cameras[k];
      camera.alpha = camera.gamma = 0.0;
      camera.beta = k == 0 ? 0.0 : 10.0;
      camera.X0 = k == 0 ? 0.0 : -2.0;
      camera.Y0 = k == 0 ? 0.0 : 0.5;
      camera.Z0 = 10.0;
      camera.c = 500.0;
      camera.k1 = camera.k2 = 0.0;
      camera.imageWidth = camera.imageHeight = 200.0;
    }
  }
  ViewSelection selection;
};

TEST_F(EpipolarTest, DrawnWhileShiftIsHeldForSelectedPoints) {
  Orient();
  double slope = NOT_SET, intercept = NOT_SET;
  doc.EpipolarLine(1, 2, 1, slope, intercept);
  ASSERT_TRUE(std::isfinite(slope) && slope != NOT_SET);
  ASSERT_GT(intercept + 100 * slope, 10.0);
  ASSERT_LT(intercept + 100 * slope, 190.0);
  state.shiftDown = true;
  const QImage frame = Draw(1, 200, 200, 1.0);
  int onLine = 0;
  for (int x = 0; x < 200; ++x) {
    const int y = static_cast<int>(std::trunc(intercept + slope * x + 0.5));
    if (y < 1 || y > 198) continue;
    onLine += CountColour(frame, kWhite, QRect(x, y - 1, 1, 3)) > 0;
  }
  EXPECT_GT(onLine, 100);
  EXPECT_EQ(onLine, CountColour(frame, kWhite, frame.rect()));
  state.shiftDown = false;
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kWhite, frame.rect()), 0);
  state.shiftDown = true;
  selection.points.Deselect(1);
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kWhite, frame.rect()), 0);
}

// Point 1 is selected by SetUp and Shift is down, so the missing cameras are the only reason for
// the line to be absent.
TEST_F(EpipolarTest, NothingWithoutCalculatedCameras) {
  state.shiftDown = true;
  EXPECT_EQ(CountColour(Draw(1, 200, 200, 1.0), kWhite, QRect(0, 0, 200, 200)), 0);
}

}  // namespace
}  // namespace korvanel::test

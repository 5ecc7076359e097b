#include <gtest/gtest.h>

#include <QImage>

#include "views/view_fixture.h"

namespace korvanel::test {
namespace {

// One-pixel black and white checks: nearest-neighbour shows only black and white, any blend
// shows greys.
unsigned Check(int x, int y) {
  return (x + y) % 2 == 0 ? 0xFFFFFF : 0x000000;
}

int Blended(const QImage& frame, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = frame.pixel(x, y);
      if (c != kWhite && c != kBlack && c != kGrey) ++count;
    }
  return count;
}

TEST_F(DrawingTest, BilinearBelowFullSizeOnlyAndOnlyWhenSwitchedOn) {
  SetPhotograph(1, MakeRaster(100, 80, Check));
  doc.settings.showPoints = 0;
  doc.settings.bilinearZoom = 1;
  const QImage reduced = Draw(1, 60, 40, 0.5);
  EXPECT_GT(Blended(reduced, QRect(0, 0, 50, 40)), 50 * 40 / 2);
  // Full size and above keep every photograph pixel a sharp block.
  for (const double zoom : {1.0, 4.0}) {
    EXPECT_EQ(Blended(Draw(1, 60, 40, zoom), QRect(0, 0, 60, 40)), 0) << zoom;
  }
  doc.settings.bilinearZoom = 0;
  EXPECT_EQ(Blended(Draw(1, 60, 40, 0.5), QRect(0, 0, 60, 40)), 0);
}

TEST_F(DrawingTest, BilinearKeepsFlatColoursAndTheGreyBorder) {
  SetPhotograph(1, SolidRaster(100, 80, 0x336699));
  doc.settings.showPoints = 0;
  for (const double zoom : {0.37, 0.5, 0.99}) {
    doc.settings.bilinearZoom = 0;
    const QImage sharp = Draw(1, 160, 120, zoom);
    doc.settings.bilinearZoom = 1;
    const QImage smooth = Draw(1, 160, 120, zoom);
    // A flat photograph stays exactly flat, and the grey beyond its edges starts where it does
    // without smoothing.
    EXPECT_EQ(smooth, sharp) << zoom;
    EXPECT_GT(CountColour(smooth, kGrey, smooth.rect()), 0) << zoom;
  }
  // A gradient blends between its neighbours, never beyond them.
  SetPhotograph(1, MakeRaster(100, 80, [](int x, int) { return unsigned(2 * x) << 8; }));
  const QImage ramp = Draw(1, 40, 30, 0.4);
  for (int x = 0; x + 1 < 40; ++x) {
    const int g = qGreen(ramp.pixel(x, 10)), next = qGreen(ramp.pixel(x + 1, 10));
    EXPECT_LT(g, next) << x;
    EXPECT_NEAR(next - g, 5, 1) << x;
  }
}

}  // namespace
}  // namespace korvanel::test

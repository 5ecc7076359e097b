#include "views/image_view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanel {
namespace {

TEST(ImageViewGeometry, ZoomIsKeptWithinItsRange) {
  struct Case {
    double zoom;
    double expected;
  };
  const Case cases[] = {{250.0, 100.0},
                        {100.0, 100.0},
                        {0.001, 0.01},
                        {0.0, 0.01},
                        {-3.0, 0.01},
                        {0.375, 0.375},
                        {std::numeric_limits<double>::quiet_NaN(), 0.01}};
  for (const Case& c : cases) EXPECT_EQ(ClampZoom(c.zoom), c.expected) << c.zoom;
}

// The written rule is truncate(v * zoom + 0.5) toward zero, which differs from rounding below 0.
TEST(ImageViewGeometry, ImageToContentTruncatesTowardZero) {
  EXPECT_EQ(ImageToContentInt(2.5, 1.0), 3);
  EXPECT_EQ(ImageToContentInt(2.49, 1.0), 2);
  EXPECT_EQ(ImageToContentInt(-0.5, 1.0), 0);
  EXPECT_EQ(ImageToContentInt(-1.2, 1.0), 0);
  EXPECT_EQ(ImageToContentInt(-1.6, 1.0), -1);
  EXPECT_EQ(ImageToContentInt(10.0, 0.748), 7);
  // Far outside the int range nothing is undefined: the value is clamped.
  EXPECT_EQ(ImageToContentInt(1e300, 1.0), 1 << 30);
  EXPECT_EQ(ImageToContentInt(-1e300, 1.0), -(1 << 30));
  EXPECT_EQ(ImageToContentInt(std::numeric_limits<double>::quiet_NaN(), 1.0), 0);
  // Lines keep their far end unclamped, so their direction survives.
  EXPECT_EQ(ImageToContent(1e12, 2.0), 2e12);
}

TEST(ImageViewGeometry, FitZoomKeepsTheDisplayedWidthAMultipleOfFour) {
  struct Case {
    int clientWidth, clientHeight, width, height;
    double expected;
  };
  const Case cases[] = {
      {803, 600, 1000, 800, 0.748},  // zx 0.8 >= zy 0.75: width 750 rounds down to 748
      {403, 600, 1000, 800, 0.4},    // zx 0.4 < zy 0.75
      {800, 600, 800, 600, 1.0},
      {1603, 1000, 6000, 4000, 0.25},  // zy 0.25 gives 1500 pixels, already a multiple
  };
  for (const Case& c : cases) {
    const double zoom = FitZoom(c.clientWidth, c.clientHeight, c.width, c.height);
    EXPECT_DOUBLE_EQ(zoom, c.expected) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(static_cast<int>(std::trunc(zoom * c.width + 0.5)) % 4, 0);
  }
  EXPECT_EQ(FitZoom(800, 600, 0, 0), 0.0);
}

TEST(ImageViewGeometry, VisibleSourceFollowsTheScrollOffset) {
  const SourceRect source = VisibleSource(400, 100, 800, 600, 2.0);
  EXPECT_EQ(source.left, 200);
  EXPECT_EQ(source.top, 50);
  EXPECT_EQ(source.width, 400);
  EXPECT_EQ(source.height, 300);
  const PixelSize content = ContentSize(1000, 801, 0.5);
  EXPECT_EQ(content.width, 500);
  EXPECT_EQ(content.height, 401);
}

}  // namespace
}  // namespace korvanel

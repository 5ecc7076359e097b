#include "views/render3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/photo_sampling.h"
#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"
#include "support/camera_at_origin.h"
#include "support/raster.h"

namespace korvanel {
namespace {

constexpr std::uint32_t Grey(int v) {
  return 0xFF000000u | (std::uint32_t(v) << 16) | (std::uint32_t(v) << 8) | std::uint32_t(v);
}

constexpr std::uint32_t Rgb(const std::uint8_t* bgr) {
  return 0xFF000000u | (std::uint32_t(bgr[2]) << 16) | (std::uint32_t(bgr[1]) << 8) | bgr[0];
}

// Photographs with cameras at the origin looking along +Z (c = 400 by default, principal point
// at the centre), and a square of side 2 at depth 5 in front of them. With the initial viewer
// in a 200 x 100 window, Z̄ = 5 puts the viewer at the cameras' place: f = 140 and the square's
// corners fall on x = 100 -+ 28, y = 50 -+ 28.
class RenderTest : public ::testing::Test {
 protected:
  static std::unique_ptr<RasterImage> Picture(int width, int height,
                                              const std::function<unsigned(int, int)>& rgb) {
    return std::make_unique<RasterImage>(test::RgbRaster(width, height, rgb));
  }

  // Colour 0xRRGGBB varying with the position, so a texel tells where it was taken.
  static unsigned Pattern(int x, int y) {
    return (unsigned(x) % 256) | (unsigned(y) % 256) << 8 | 0x400000;
  }

  int AddPhotograph(std::unique_ptr<RasterImage> raster, double c = 400.0) {
    const int image = ++doc.imageCount;
    doc.cameras[image - 1] = test::CameraAtOrigin(raster->width(), raster->height(), c);
    doc.images[image - 1] = std::move(raster);
    doc.imagePaths[image - 1] = "photo" + std::to_string(image) + ".bmp";
    return image;
  }

  // World point n, marked on every photograph where its camera sees it.
  void AddPoint(int n, double x, double y, double z) {
    doc.SetWorldPoint(n, x, y, z, 0, 0, 0);
    for (int i = 1; i <= doc.imageCount; ++i) {
      const PixelPosition p = ProjectPoint(doc.cameras[i - 1], {x, y, z});
      doc.SetPoint(i, n, std::isfinite(p.x) ? p.x : 0.0, std::isfinite(p.y) ? p.y : 0.0);
    }
  }

  // Points first .. first + 3 as the square of half-size h at depth z, drawn on `image`.
  void AddSquare(int image, int first, double h = 1.0, double z = 5.0) {
    AddPoint(first, -h, -h, z);
    AddPoint(first + 1, h, -h, z);
    AddPoint(first + 2, h, h, z);
    AddPoint(first + 3, -h, h, z);
    doc.AddPolygon(image, {first, first + 1, first + 2, first + 3});
  }

  void Render(int width = 200, int height = 100) {
    RenderModel(doc, camera, width, height, surface);
  }

  // The pixels of the picture with this colour inside [x0, x1] x [y0, y1].
  int Count(std::uint32_t colour, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
    if (x1 < 0) x1 = surface.width - 1;
    if (y1 < 0) y1 = surface.height - 1;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += surface.At(x, y) == colour;
    return n;
  }

  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  ViewerCamera camera;
  ViewerSurface surface;
};

TEST_F(RenderTest, AWindowWithoutSolvedPointsOrWithBothPassesOffIsGrey) {
  Render(203, 57);
  EXPECT_EQ(surface.width, 203);
  EXPECT_EQ(surface.height, 57);
  EXPECT_EQ(Count(kViewerBackground), 203 * 57);

  AddPhotograph(Picture(640, 480, Pattern));
  AddSquare(1, 1);
  doc.AddLine(1, 3);
  doc.settings.view3dShowLines = 1;
  Render();
  ASSERT_LT(Count(kViewerBackground), 200 * 100);
  doc.settings.view3dShowLines = 0;
  doc.settings.view3dShowPolygons = 0;
  Render();
  EXPECT_EQ(Count(kViewerBackground), 200 * 100);
}

TEST_F(RenderTest, AFlatSquareFillsItsOutlineWithTheShadeOfItsTurn) {
  AddPhotograph(Picture(640, 480, Pattern));
  AddSquare(1, 1);
  doc.settings.textureMapping = 0;
  Render();
  // Facing the viewer: shade 200 over x = 72 .. 127 (the right end excluded), y = 22 .. 78.
  EXPECT_EQ(Count(Grey(200)), 56 * 57);
  EXPECT_EQ(Count(Grey(200), 72, 22, 127, 78), 56 * 57);
  EXPECT_EQ(surface.At(71, 50), kViewerBackground);
  EXPECT_EQ(surface.At(128, 50), kViewerBackground);
  EXPECT_EQ(surface.At(100, 21), kViewerBackground);
  EXPECT_EQ(surface.At(100, 79), kViewerBackground);
  // The depth buffer holds the plane's depth.
  EXPECT_DOUBLE_EQ(surface.depth[50 * 200 + 100], 5.0);

  // Turned by 45 degrees about the vertical axis: trunc(100 + 100 cos 45°) = 170.
  doc.settings.incrementAngle = 45.0;
  ApplyViewerKey(camera, doc.settings, ViewerKey::kRight);
  Render();
  EXPECT_EQ(surface.At(100, 50), Grey(170));

  // Seen from behind, away from the photograph's camera: shade 100, also with textures on.
  doc.settings.textureMapping = 1;
  doc.settings.incrementAngle = 135.0;
  ApplyViewerKey(camera, doc.settings, ViewerKey::kRight);
  Render();
  EXPECT_EQ(surface.At(100, 50), Grey(100));
}

TEST_F(RenderTest, TexelsComeFromThePolygonsOwnPhotographThroughItsLens) {
  AddPhotograph(Picture(640, 480, [](int x, int y) { return 0x808080u ^ Pattern(x, y); }));
  AddPhotograph(Picture(640, 480, Pattern));
  doc.cameras[1].k1 = 2e-7;  // the second camera's lens bends
  AddSquare(2, 1);
  const RasterImage& photo = *doc.images[1];
  // Viewer pixel (x, y) sees the plane z = 5 at (5 rx, 5 ry, 5); the camera's lens model says
  // where that is in the photograph.
  auto expected = [&](int x, int y, SampleMode mode) {
    const Point3 world{5.0 * (x - 100) / 140.0, 5.0 * (50 - y) / 140.0, 5.0};
    const PixelPosition p = ProjectPoint(doc.cameras[1], world);
    std::uint8_t bgr[3] = {1, 2, 3};
    EXPECT_TRUE(SamplePhotograph(photo, p.x, p.y, mode, bgr));
    return Rgb(bgr);
  };
  for (const SampleMode mode : {SampleMode::kNearest, SampleMode::kBilinear}) {
    doc.settings.view3dBilinear = mode == SampleMode::kBilinear;
    Render();
    for (const auto& [x, y] : {std::pair{75, 25}, {100, 50}, {126, 77}, {90, 70}, {120, 30}}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const std::uint32_t got = surface.At(x, y), want = expected(x, y, mode);
      if (mode == SampleMode::kNearest) {
        EXPECT_EQ(got, want);
      } else {
        for (int shift : {0, 8, 16}) {
          EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 1);
        }
      }
    }
  }
}

TEST_F(RenderTest, TexelsOutsideThePhotographLeaveHoles) {
  // A photograph of 64 x 48 sees only the middle of the square; around it the polygon is
  // transparent and the background shows.
  AddPhotograph(Picture(64, 48, [](int, int) { return 0x2040E0u; }));
  AddSquare(1, 1);
  Render();
  EXPECT_EQ(surface.At(100, 50), 0xFF2040E0u);
  EXPECT_EQ(surface.At(74, 50), kViewerBackground);
  EXPECT_EQ(surface.At(100, 24), kViewerBackground);
  EXPECT_GT(Count(0xFF2040E0u), 0);
  EXPECT_EQ(Count(Grey(200)), 0);  // no flat pixel: the polygon is textured where it is drawn
}

TEST_F(RenderTest, ACornerBehindTheViewerIsDroppedAndTheRestDrawn) {
  AddPhotograph(Picture(640, 480, Pattern));
  AddPoint(1, -1, -1, 5);
  AddPoint(2, 1, -1, 5);
  AddPoint(3, 1, 1, 5);
  AddPoint(4, -1, 1, -5);  // Z̄ = 2.5, so this one is at zv = -5
  doc.AddPolygon(1, {1, 2, 3, 4});
  doc.settings.textureMapping = 0;
  Render();
  // The triangle (72, 78), (128, 78), (128, 22) of the three corners in front.
  EXPECT_EQ(surface.At(120, 70), Grey(200));
  EXPECT_EQ(surface.At(80, 30), kViewerBackground);
  EXPECT_GT(Count(Grey(200)), 1400);
  EXPECT_LT(Count(Grey(200)), 1700);

  // With two corners behind, nothing is left to draw (and nothing crashes).
  AddPoint(5, 1, 1, -5);
  doc.AddPolygon(1, {1, 2, 5, 4});
  doc.DeletePolygon(1);
  Render();
  EXPECT_EQ(Count(kViewerBackground), 200 * 100);
}

TEST_F(RenderTest, EqualDepthsKeepTheFirstPolygon) {
  AddPhotograph(Picture(640, 480, [](int, int) { return 0xFF0000u; }));
  AddPhotograph(Picture(640, 480, [](int, int) { return 0x0000FFu; }));
  AddSquare(1, 1);
  doc.AddPolygon(2, {1, 2, 3, 4});  // the same face, from the blue photograph
  Render();
  EXPECT_EQ(Count(0xFFFF0000u), 56 * 57);
  EXPECT_EQ(Count(0xFF0000FFu), 0);

  // A nearer face drawn later wins.
  AddSquare(2, 5, 0.5, 4.0);
  Render();
  EXPECT_EQ(surface.At(100, 50), 0xFF0000FFu);
  EXPECT_EQ(surface.At(75, 50), 0xFFFF0000u);
}

TEST_F(RenderTest, TheRightmostRasterColumnIsNeverFilled) {
  AddPhotograph(Picture(640, 480, Pattern));
  AddSquare(1, 1, 1000.0);  // covers the whole window
  doc.settings.textureMapping = 0;
  for (const int width : {200, 203}) {
    Render(width, 100);
    // Raster column 199 is stretched onto the last window column(s).
    EXPECT_EQ(Count(kViewerBackground, width - 1, 0, width - 1, 99), 100) << width;
    EXPECT_EQ(Count(Grey(200), 0, 0, width - 2, 99), (width - 1) * 100) << width;
  }
}

TEST_F(RenderTest, PolygonsThatCannotBeDrawnFromTheirPhotograph) {
  AddPhotograph(Picture(640, 480, Pattern));
  AddSquare(1, 1);
  // A deleted corner mark: not drawn, although its world point is solved.
  doc.DeletePoint(1, 3);
  Render();
  EXPECT_EQ(Count(kViewerBackground), 200 * 100);

  // Owner outside the photographs (a damaged file): skipped.
  doc.polygons[0].image = 2;
  doc.SetPoint(1, 3, 0, 0);
  Render();
  EXPECT_EQ(Count(kViewerBackground), 200 * 100);

  // A photograph without a solved camera: flat, as turned towards the viewer, never textured
  // from the unset camera.
  doc.polygons[0].image = 1;
  doc.cameras[0].Clear();
  Render();
  EXPECT_EQ(Count(Grey(200)), 56 * 57);
}

TEST_F(RenderTest, LinesAreWhiteOverEverythingWithoutTheirLastPixel) {
  AddPhotograph(Picture(640, 480, Pattern));
  AddSquare(1, 1);
  AddPoint(9, 0, 0, 4);  // nearer than the square, yet the line through it lies on top
  doc.AddLine(1, 2);     // (72, 78) -> (128, 78)
  doc.AddLine(4, 3);     // (72, 22) -> (128, 22)
  doc.AddLine(1, 9);
  doc.settings.view3dShowLines = 1;
  doc.settings.textureMapping = 0;
  Render();
  EXPECT_EQ(Count(kViewerLine, 0, 78, 199, 78), 56);  // 72 .. 127; line 3 starts at 72 too
  EXPECT_EQ(surface.At(127, 78), kViewerLine);
  EXPECT_NE(surface.At(128, 78), kViewerLine);
  EXPECT_EQ(Count(kViewerLine, 0, 22, 199, 22), 56);
  EXPECT_EQ(surface.At(100, 50), Grey(200));
  // Towards point 9 at (100, 50): from (72, 78), the end excluded.
  EXPECT_EQ(surface.At(72, 78), kViewerLine);
  EXPECT_EQ(surface.At(86, 64), kViewerLine);
  EXPECT_EQ(surface.At(99, 51), kViewerLine);

  // An end behind the viewer drops the line.
  camera.zoom = 0.0;  // the viewer at the rotation centre: points at z = 5 stay in front
  doc.SetWorldPoint(9, 0, 0, -10, 0, 0, 0);
  Render();
  EXPECT_NE(surface.At(86, 64), kViewerLine);
}

TEST_F(RenderTest, ThePictureDoesNotDependOnTheNumberOfThreads) {
  AddPhotograph(Picture(640, 480, Pattern));
  // A grid of small faces, turned, so that many cross the bands' borders.
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 8; ++i) {
      const int first = 4 * (8 * j + i) + 1;
      const double x = -2.0 + 0.5 * i, y = -1.5 + 0.5 * j;
      AddPoint(first, x, y, 5.0 + 0.1 * i);
      AddPoint(first + 1, x + 0.45, y, 5.0 + 0.1 * i);
      AddPoint(first + 2, x + 0.45, y + 0.45, 5.1 + 0.1 * i);
      AddPoint(first + 3, x, y + 0.45, 5.1 + 0.1 * i);
      doc.AddPolygon(1, {first, first + 1, first + 2, first + 3});
    }
  }
  doc.settings.incrementAngle = 7.0;
  ApplyViewerKey(camera, doc.settings, ViewerKey::kRight);
  ApplyViewerKey(camera, doc.settings, ViewerKey::kUp);
  RenderModel(doc, camera, 320, 240, surface, 1);
  const std::vector<std::uint32_t> alone = surface.pixels;
  const std::vector<double> depth = surface.depth;
  for (const int threads : {2, 3, 7}) {
    RenderModel(doc, camera, 320, 240, surface, threads);
    EXPECT_EQ(surface.pixels, alone) << threads;
    EXPECT_EQ(surface.depth, depth) << threads;
  }
  EXPECT_LT(std::count(alone.begin(), alone.end(), kViewerBackground), 320 * 240 * 2 / 3);
}

TEST_F(RenderTest, TinyWindowsCannotBeDrawn) {
  for (const auto& [w, h] : {std::pair{3, 50}, {50, 0}, {0, 0}}) {
    EXPECT_THROW(Render(w, h), std::bad_alloc) << w << " x " << h;
  }
  EXPECT_NO_THROW(Render(4, 1));
}

TEST(ViewerProjectTest, MapsShiftedPointsThroughTheMatrix) {
  ViewerCamera camera;
  camera.m.Set(3, 4, 5.0);
  const ViewerPoint p = ViewerProject({1, 1, 0}, 200, 101, camera.m);
  EXPECT_TRUE(p.inFront);
  EXPECT_DOUBLE_EQ(p.zv, 5.0);
  EXPECT_DOUBLE_EQ(p.sx, 1.4 * 101 / 5.0 + 100);  // f = 1.4 min(Wd, Hd), integer halves
  EXPECT_DOUBLE_EQ(p.sy, 50 - 1.4 * 101 / 5.0);
  EXPECT_FALSE(ViewerProject({1, 1, -5}, 200, 101, camera.m).inFront);
  EXPECT_FALSE(ViewerProject({1, 1, -6}, 200, 101, camera.m).inFront);
}

}  // namespace
}  // namespace korvanel

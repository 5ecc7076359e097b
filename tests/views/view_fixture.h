// A project document with photographs in memory for the drawing and image view tests, and helpers
// to read the pixels of a drawn frame.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "views/image_view_painter.h"

namespace korvanel::test {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kGrey = 0xFFC0C0C0;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kGreen = 0xFF00FF00;
inline constexpr QRgb kRed = 0xFFFF0000;

// A raster whose pixel (x, y) has the colour colour(x, y), as 0xRRGGBB.
inline std::unique_ptr<RasterImage> MakeRaster(int width, int height,
                                               const std::function<unsigned(int, int)>& colour) {
  auto raster = std::make_unique<RasterImage>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned rgb = colour(x, y);
      std::uint8_t* pixel = raster->PixelAt(x, y);
      pixel[0] = rgb & 0xFF;
      pixel[1] = (rgb >> 8) & 0xFF;
      pixel[2] = (rgb >> 16) & 0xFF;
    }
  }
  return raster;
}

inline std::unique_ptr<RasterImage> SolidRaster(int width, int height, unsigned rgb) {
  return MakeRaster(width, height, [rgb](int, int) { return rgb; });
}

// A camera without distortion at height 10 looking straight down, principal distance c pixels.
inline void LookStraightDown(CameraRecord& camera, double c, double width, double height) {
  camera.alpha = camera.beta = camera.gamma = 0.0;
  camera.X0 = camera.Y0 = 0.0;
  camera.Z0 = 10.0;
  camera.c = c;
  camera.k1 = camera.k2 = 0.0;
  camera.imageWidth = width;
  camera.imageHeight = height;
}

class DrawingTest : public ::testing::Test {
 protected:
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};

  // Photograph `image` (1-based) of the project is this raster.
  void SetPhotograph(int image, std::unique_ptr<RasterImage> raster) {
    doc.images[image - 1] = std::move(raster);
    doc.imagePaths[image - 1] = "photo" + std::to_string(image) + ".bmp";
    if (doc.imageCount < image) doc.imageCount = image;
  }

  // The window picture of photograph `image` in a width x height window.
  QImage Draw(int image, int width, int height, double zoom, int scrollX = 0, int scrollY = 0) {
    state.imageNumber = image;
    state.zoom = zoom;
    state.scrollX = scrollX;
    state.scrollY = scrollY;
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(QColor(1, 2, 3));
    drawn = PaintImageView(doc, state, frame);
    return frame;
  }

  ImageViewPaintState state;
  bool drawn = false;
};

// Counts the pixels of one colour in a rectangle of the frame.
inline int CountColour(const QImage& frame, QRgb colour, const QRect& area) {
  int count = 0;
  const QRect inside = area.intersected(frame.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) count += frame.pixel(x, y) == colour;
  }
  return count;
}

// Counts the pixels darker than mid-grey: glyphs are anti-aliased to greys by some fonts and
// drawn solid by others, so text is judged by darkness, never by an exact colour.
inline int CountDark(const QImage& frame, const QRect& area) {
  int count = 0;
  const QRect inside = area.intersected(frame.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) count += qGray(frame.pixel(x, y)) < 128;
  }
  return count;
}

}  // namespace korvanel::test

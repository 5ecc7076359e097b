// Rasters made for tests: a photograph or texture of a given size, filled pixel by pixel from a
// pattern, from colours as 0xRRGGBB, or in one colour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "image/raster_image.h"

namespace korvanel::test {

// fill(x, y, bgr) sets the blue, green and red bytes of pixel (x, y), y counted from the top.
using PixelFill = std::function<void(int x, int y, std::uint8_t* bgr)>;

inline RasterImage FilledRaster(int width, int height, const PixelFill& fill) {
  RasterImage raster(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) fill(x, y, raster.PixelAt(x, y));
  return raster;
}

// Pixel (x, y) has the colour rgb(x, y), written 0xRRGGBB as colours are in Qt and on the web.
inline RasterImage RgbRaster(int width, int height, const std::function<unsigned(int, int)>& rgb) {
  return FilledRaster(width, height, [&rgb](int x, int y, std::uint8_t* bgr) {
    const unsigned colour = rgb(x, y);
    bgr[0] = colour & 0xFF;
    bgr[1] = (colour >> 8) & 0xFF;
    bgr[2] = (colour >> 16) & 0xFF;
  });
}

// Every pixel has these blue, green and red bytes.
inline RasterImage PlainRaster(int width, int height, std::array<std::uint8_t, 3> bgr) {
  return FilledRaster(width, height, [bgr](int, int, std::uint8_t* pixel) {
    pixel[0] = bgr[0];
    pixel[1] = bgr[1];
    pixel[2] = bgr[2];
  });
}

}  // namespace korvanel::test

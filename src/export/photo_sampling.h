// Reading a photograph at a real pixel position, for the texture exports and the 3D renderer.
//
// Positions are (col, row) in photograph pixels, row counted from the top. The base pixel is
// (trunc(col), trunc(row)), truncated toward zero, and must satisfy 0 <= ic < PW - 1 and
// 0 <= ir < PH - 1: the last column and row are never the base, so a texture reaching the right
// or bottom border of its photograph gets a black seam there. Because truncation goes toward
// zero, positions in (-1, 0) pass with a negative fraction and the bilinear weights extrapolate
// slightly beyond the first column or row; the result is clamped to 0 .. 255 so that such a
// sample never wraps round to a dark colour.
//
//   v = (1 - fr) ((1 - fc) q00 + fc q10) + fr ((1 - fc) q01 + fc q11),   byte = trunc(v + 0.5)
//
// with q01 the pixel in the row below q00. Each of the three stored bytes is its own channel.
#pragma once

#include <cstdint>

#include "image/raster_image.h"

namespace korvanel {

enum class SampleMode { kBilinear, kNearest };

namespace sampling_detail {

// trunc(v + 0.5) held to a byte. NaN cannot reach here: the bounds test refuses it.
inline std::uint8_t RoundToByte(double v) {
  const double w = v + 0.5;
  if (!(w >= 1.0)) return 0;  // trunc toward zero of anything below 1 is 0 or negative
  if (w >= 255.0) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(w));
}

// Whether trunc(x) lies in 0 .. limit - 2, tested on x itself: trunc(x) >= 0 exactly when
// x > -1, and, for limit >= 2, trunc(x) < limit - 1 exactly when x < limit - 1. NaN fails, and
// so does any magnitude no int can hold, so the cast that follows is always defined. (Without
// SSE4.1 a std::trunc per coordinate is a library call and doubled the cost of a sample.)
inline bool BaseInRange(double x, int limit) {
  return limit >= 2 && x > -1.0 && x < static_cast<double>(limit - 1);
}

}  // namespace sampling_detail

// Bilinear sample into out[0 .. 2]; false (out untouched) when the base pixel is out of bounds.
inline bool SampleBilinear(const RasterImage& photo, double col, double row, std::uint8_t* out) {
  if (!sampling_detail::BaseInRange(col, photo.width()) ||
      !sampling_detail::BaseInRange(row, photo.height())) {
    return false;
  }
  const int ic = static_cast<int>(col);  // toward zero
  const int ir = static_cast<int>(row);
  const double fc = col - ic;
  const double fr = row - ir;
  const std::uint8_t* q00 = photo.PixelAt(ic, ir);
  const std::uint8_t* q01 = q00 - photo.stride();  // rows are stored bottom-up
  for (int k = 0; k < 3; ++k) {
    const double v = (1.0 - fr) * ((1.0 - fc) * q00[k] + fc * q00[k + 3]) +
                     fr * ((1.0 - fc) * q01[k] + fc * q01[k + 3]);
    out[k] = sampling_detail::RoundToByte(v);
  }
  return true;
}

// Nearest pixel, trunc(col + 0.5) and trunc(row + 0.5), with the bilinear bounds.
inline bool SampleNearest(const RasterImage& photo, double col, double row, std::uint8_t* out) {
  const double x = col + 0.5;
  const double y = row + 0.5;
  if (!sampling_detail::BaseInRange(x, photo.width()) ||
      !sampling_detail::BaseInRange(y, photo.height())) {
    return false;
  }
  const std::uint8_t* q = photo.PixelAt(static_cast<int>(x), static_cast<int>(y));
  out[0] = q[0];
  out[1] = q[1];
  out[2] = q[2];
  return true;
}

inline bool SamplePhotograph(const RasterImage& photo, double col, double row, SampleMode mode,
                             std::uint8_t* out) {
  return mode == SampleMode::kBilinear ? SampleBilinear(photo, col, row, out)
                                       : SampleNearest(photo, col, row, out);
}

}  // namespace korvanel

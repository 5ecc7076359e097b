// Grey values of part of a photograph for OpenCV, converted only where a match looks.
#pragma once

#include <opencv2/core.hpp>

#include "image/raster_image.h"

namespace korvanel {

// The pixels of `rect` (top-down rows, clipped to the photograph) as CV_32F grey levels 0..255.
inline cv::Mat GrayRegion(const RasterImage& image, const cv::Rect& rect) {
  const cv::Rect r = rect & cv::Rect(0, 0, image.width(), image.height());
  cv::Mat gray(r.height, r.width, CV_32F);
  for (int y = 0; y < r.height; ++y) {
    float* row = gray.ptr<float>(y);
    const std::uint8_t* p = image.PixelAt(r.x, r.y + y);
    for (int x = 0; x < r.width; ++x, p += 3) {
      row[x] = 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
    }
  }
  return gray;
}

}  // namespace korvanel

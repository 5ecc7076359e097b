// Pictures with known content for the matcher: a textured surface without repetition, the
// repetitive surfaces that fool a correlation, and a picture warped by a known affine map.
#pragma once

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/raster_image.h"

namespace korvanel::test {

// Grey values (CV_8U) into a photograph raster.
inline RasterImage ToRaster(const cv::Mat& gray) {
  RasterImage image(gray.cols, gray.rows);
  for (int y = 0; y < gray.rows; ++y) {
    for (int x = 0; x < gray.cols; ++x) {
      std::uint8_t* p = image.PixelAt(x, y);
      p[0] = p[1] = p[2] = gray.at<std::uint8_t>(y, x);
    }
  }
  return image;
}

// Noise smoothed at three scales, like weathered stone: no two places look alike. The same
// every run (OpenCV's generator with a fixed seed).
inline cv::Mat StoneTexture(int width, int height) {
  cv::RNG rng(20270104);
  cv::Mat sum = cv::Mat::zeros(height, width, CV_32F);
  for (double sigma : {1.5, 4.0, 10.0}) {
    cv::Mat noise(height, width, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma);
    cv::Scalar mean, deviation;
    cv::meanStdDev(noise, mean, deviation);
    sum += noise / deviation[0];
  }
  cv::Mat out;
  sum.convertTo(out, CV_8U, 25.0, 128.0);
  return out;
}

// Squares of `side` pixels.
inline cv::Mat Chessboard(int width, int height, int side) {
  cv::Mat out(height, width, CV_8U);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.at<std::uint8_t>(y, x) = ((x / side + y / side) % 2) ? 220 : 40;
  return out;
}

// Bricks of w x h pixels in mortar one pixel wide, every other course shifted by half a brick.
inline cv::Mat BrickWall(int width, int height, int w, int h) {
  cv::Mat out(height, width, CV_8U);
  for (int y = 0; y < height; ++y) {
    const int course = y / (h + 1);
    const int shift = course % 2 ? (w + 1) / 2 : 0;
    for (int x = 0; x < width; ++x) {
      const bool mortar = y % (h + 1) == h || (x + shift) % (w + 1) == w;
      out.at<std::uint8_t>(y, x) = mortar ? 200 : 90;
    }
  }
  return out;
}

// The map of a rotation by `degrees` and a scale about the picture's centre (OpenCV pixel
// centres), and the picture it makes of `source`.
inline cv::Matx23d RotationAndScale(const cv::Mat& source, double degrees, double scale) {
  return cv::getRotationMatrix2D(cv::Point2f(source.cols / 2.0f, source.rows / 2.0f), degrees,
                                 scale);
}
// A camera farther away blurs what it shrinks, so the source is smoothed before it shrinks.
inline cv::Mat Warped(const cv::Mat& source, const cv::Matx23d& map) {
  const double scale = std::sqrt(std::abs(map(0, 0) * map(1, 1) - map(0, 1) * map(1, 0)));
  cv::Mat smooth = source, out;
  if (scale < 0.9) {
    cv::GaussianBlur(source, smooth, cv::Size(0, 0), 0.5 * std::sqrt(1.0 / (scale * scale) - 1.0));
  }
  cv::warpAffine(smooth, out, map, source.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
  return out;
}

}  // namespace korvanel::test

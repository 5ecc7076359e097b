/*
 * Scales coordinates and sizes by the zoom, rounding by adding 0.5 and truncating; each double
 * that becomes an int passes through one clamp, so extreme zooms cannot overflow the cast.
 */
#include "views/image_view_geometry.h"

#include <cmath>

namespace korvanel {
namespace {

constexpr double kIntLimit = 1073741824.0;  // 2^30

int ToIntClamped(double v) {
  // Negated so that NaN, which fails every comparison, lands here and never reaches the cast
  // below.
  if (!(v > -kIntLimit)) return v != v ? 0 : -static_cast<int>(kIntLimit);
  if (v > kIntLimit) return static_cast<int>(kIntLimit);
  return static_cast<int>(v);
}

}  // namespace

int TruncateToInt(double v) {
  return ToIntClamped(std::trunc(v));
}

double ClampZoom(double zoom) {
  if (zoom > kMaxZoom) zoom = kMaxZoom;
  if (!(zoom >= kMinZoom)) zoom = kMinZoom;
  return zoom;
}

double ImageToContent(double v, double zoom) {
  return std::trunc(v * zoom + 0.5);
}

int ImageToContentInt(double v, double zoom) {
  return ToIntClamped(ImageToContent(v, zoom));
}

PixelSize ContentSize(int width, int height, double zoom) {
  return {ToIntClamped(std::trunc(width * zoom + 0.5)),
          ToIntClamped(std::trunc(height * zoom + 0.5))};
}

SourceRect VisibleSource(int sx, int sy, int windowWidth, int windowHeight, double zoom) {
  return {ToIntClamped(std::trunc(sx / zoom + 0.5)), ToIntClamped(std::trunc(sy / zoom + 0.5)),
          ToIntClamped(std::trunc(windowWidth / zoom + 0.5)),
          ToIntClamped(std::trunc(windowHeight / zoom + 0.5))};
}

double FitZoom(int clientWidth, int clientHeight, int width, int height) {
  if (width <= 0 || height <= 0) return 0.0;
  const int cw4 = clientWidth / 4 * 4;
  const double zx = static_cast<double>(cw4) / width;
  const double zy = static_cast<double>(clientHeight) / height;
  if (zx < zy) return zx;
  // Height limits here, and the width is cut to a multiple of 4: a 1000 x 500 photograph in 801 x
  // 303 has zy 0.606, so 606 becomes 604 and the zoom 0.604.
  const int w = ToIntClamped(std::trunc(zy * width + 0.5)) / 4 * 4;
  return static_cast<double>(w) / width;
}

}  // namespace korvanel

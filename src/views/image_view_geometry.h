// The arithmetic of an image view: image pixels to content pixels, the zoom range, the part of the
// photograph that a window shows, and the fit-to-window zoom. Kept apart from the widget so the
// figures can be checked without a window.
//
//   content = truncate(image * zoom + 0.5)         drawing coordinates; window = content - scroll
//   image   = (window + scroll) / zoom             mouse positions, unrounded
#pragma once

namespace korvanel {

inline constexpr double kMinZoom = 0.01;
inline constexpr double kMaxZoom = 100.0;

// Zoom into 0.01 .. 100; NaN becomes 0.01.
double ClampZoom(double zoom);

// Truncation toward zero into an int, clamped to +-2^30 (a cast of a huge double or NaN to int is
// undefined; NaN gives 0).
int TruncateToInt(double v);

// truncate(v * zoom + 0.5) toward zero, as a double: lines may reach far outside the window and
// must keep their direction, so nothing is clamped here.
double ImageToContent(double v, double zoom);
// The same as an int for markers and rectangles, clamped to +-2^30 (a cast of a huge double or
// NaN to int is undefined).
int ImageToContentInt(double v, double zoom);

// Which photograph a view shows and how: its zoom and the window's scroll offset in content
// pixels. What drawing on the photograph needs to place anything on it.
struct ImageViewPlacement {
  int imageNumber = 0;  // photograph shown; 0 or an empty slot draws nothing
  double zoom = 1.0;
  int scrollX = 0;  // content pixels
  int scrollY = 0;
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Content size of a width x height photograph at this zoom.
PixelSize ContentSize(int width, int height, double zoom);

// The image pixels that a W x H window at scroll offset (sx, sy) shows: the photograph is
// scaled from this rectangle onto the (W + 1) x (H + 1) content pixels from (sx, sy).
struct SourceRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
SourceRect VisibleSource(int sx, int sy, int windowWidth, int windowHeight, double zoom);

// The zoom at which a width x height photograph fits a client area of cw x ch pixels with a
// displayed width that is a multiple of 4. Returns 0 for an empty photograph.
double FitZoom(int clientWidth, int clientHeight, int width, int height);

}  // namespace korvanel

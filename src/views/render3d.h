// The 3D viewer's software renderer and the viewpoint it draws from; no window system here, so
// the picture can be checked pixel by pixel and timed without a display.
//
// A model point (X, Y, Z) in stored coordinates is shifted by the mean depth Z̄ of the solved
// points and mapped by the viewer matrix M (3 x 4) to viewer coordinates:
//
//   (xv, yv, zv) = M (X, Y, Z - Z̄, 1),   M = [R | (0, 0, Z̄ zoom)]
//   sx = f xv / zv + Wd div 2,   sy = Hd div 2 - f yv / zv,   f = 1.4 min(Wd, Hd)
//
// The viewer looks along +zv, +xv to the right, +yv up. Polygons are filled row by row into an
// off-screen raster of Wd x Hd (the window width rounded down to a multiple of 4) with a depth
// buffer, flat grey or textured from the photograph the polygon was drawn on; the raster is
// stretched onto the W x H window picture and the lines are drawn over it, undepth-tested.
//
// The viewer's elementary rotations are the transposes of the camera model's Rx, Ry, Rz; the two
// sets are kept apart on purpose, and so are their degree factors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "solver/camera_model.h"
#include "solver/matrix.h"

namespace korvanel {

class CKorvanelDoc;
class RasterImage;
struct ProjectSettings;

// Key steps in radians per degree, ten decimals exactly; the drag turns by this per window width.
inline constexpr double kViewerRadiansPerDegree = 0.0174532925;
inline constexpr double kViewerDragHalfTurn = 3.14159265;

// The viewpoint of one 3D viewer window.
struct ViewerCamera {
  ViewerCamera();

  Matrix m;           // 3x4; rotation model -> viewer in columns 1-3, column 4 rewritten per draw
  double zoom = 1.0;  // distance factor of the viewpoint
  int lastX = 0;      // last left-button position, client pixels; 0 before the first press
  int lastY = 0;
};

enum class ViewerAxis { kX, kY, kZ };

// The viewer's rotation by theta radians (c = cos, s = sin), row by row:
//   Rx = (1, 0, 0; 0, c, s; 0, -s, c)   Ry = (c, 0, -s; 0, 1, 0; s, 0, c)
//   Rz = (c, s, 0; -s, c, 0; 0, 0, 1)
Rotation33 ViewerRotation(ViewerAxis axis, double theta);

// M <- R M over the whole 3x4 matrix: the turn is about the viewer's own axis.
void RotateViewer(ViewerCamera& camera, ViewerAxis axis, double theta);

// The keys of the viewer.
enum class ViewerKey {
  kPageUp,    // zoom x 0.9, closer
  kPageDown,  // zoom x 1.1
  kEnd,       // Rz(+a)
  kHome,      // Rz(-a)
  kLeft,      // Ry(-a)
  kUp,        // Rx(-a)
  kRight,     // Ry(+a)
  kDown,      // Rx(+a)
  kPolygons,  // P: view3dShowPolygons toggled
  kLines,     // L: view3dShowLines toggled
  kTexture,   // T: textureMapping toggled
};

// Applies one key, a = incrementAngle x kViewerRadiansPerDegree. Returns true when it toggled a
// setting (the caller then asks every view of the project to refresh).
bool ApplyViewerKey(ViewerCamera& camera, ProjectSettings& settings, ViewerKey key);

// A drag step to (x, y) in a window whose outer rectangle is width x height: Ry(dx pi / width),
// then Rx(dy pi / height), and (x, y) becomes the last position. A window without extent in a
// direction turns nothing about that axis (the quotient would be infinite).
void DragViewer(ViewerCamera& camera, int x, int y, int width, int height);

struct ViewerPoint {
  double sx = 0.0;  // screen position in raster pixels, y downward
  double sy = 0.0;
  double zv = 0.0;       // depth in viewer space
  bool inFront = false;  // zv > 0; the screen position is computed only when zv != 0
};

// The shifted point (X, Y, Z - Z̄) on the Wd x Hd raster through the 3x4 matrix m.
ViewerPoint ViewerProject(const Point3& shifted, int wd, int hd, const Matrix& m);

// What a draw fills. The picture is the window's; the off-screen raster and the depth buffer are
// kept only so that the next draw of the same size reuses their memory.
struct ViewerSurface {
  ViewerSurface();
  ~ViewerSurface();
  ViewerSurface(ViewerSurface&&) noexcept;
  ViewerSurface& operator=(ViewerSurface&&) noexcept;

  int width = 0;                      // W
  int height = 0;                     // H
  std::vector<std::uint32_t> pixels;  // W x H, top row first, 0xFFRRGGBB

  std::unique_ptr<RasterImage> raster;  // Wd x Hd, 24-bit
  std::vector<double> depth;            // Wd x Hd, row y at y * Wd

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The grey of the background, 0xFFC0C0C0, and the colour of lines.
inline constexpr std::uint32_t kViewerBackground = 0xFFC0C0C0;
inline constexpr std::uint32_t kViewerLine = 0xFFFFFFFF;

// Draws the project as seen from the camera into a width x height picture. Refreshes the model
// frame first, as every drawing of the project does, and rewrites column 4 of the camera's M.
// Throws std::bad_alloc when memory runs out, and for a window narrower than 4 pixels or without
// height (the off-screen raster would have no pixels); the surface is then unspecified.
//
// Polygons whose owner photograph is outside 1 .. imageCount are skipped. A polygon whose
// photograph has no solved camera (alpha not set) cannot be oriented towards that camera nor
// textured: it is drawn flat, its face taken as turned towards the viewer.
//
// `threads` bounds how many threads share the polygon fill, by bands of rows (0: one per
// processor, at most 8); they are joined before the call returns, and the picture is the same
// for any number.
void RenderModel(CKorvanelDoc& doc, ViewerCamera& camera, int width, int height,
                 ViewerSurface& surface, int threads = 0);

}  // namespace korvanel

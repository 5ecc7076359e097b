#include "views/render3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "export/photo_sampling.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "model/project_settings.h"
#include "solver/camera_model.h"
#include "solver/segment_clip.h"
#include "solver/small_geometry.h"
#include "views/row_bands.h"

namespace korvanel {
namespace {

constexpr double kFarDepth = 1e9;
constexpr std::uint8_t kBackgroundByte = 192;

ViewerPoint Project(const Projection34& m, const Point3& shifted, int wd, int hd) {
  const HomogeneousPoint v = ProjectHomogeneous(m, shifted);
  ViewerPoint point;
  point.zv = v.w;
  if (v.w != 0.0) {
    const double f = 1.4 * std::min(wd, hd);
    point.sx = f * v.x / v.w + (wd / 2);
    point.sy = (hd / 2) - f * v.y / v.w;
  }
  point.inFront = v.w > 0.0;
  return point;
}

// A plane through the corners' centroid. The least-squares form a x + b y + c z + 1 = 0 cannot
// hold a plane through the rotation centre, and the commonest face (all corners at the mean
// depth) is exactly that, so the normal comes from the outline instead: the sum of the cross
// products of consecutive centred corners (Newell's normal, exact for a planar outline; for a
// skewed quadrilateral the plane parallel to both diagonals, halfway between them). False when
// the corners span no area.
bool FitCornerPlane(const Point3* corners, int count, Point3& normal, double& d) {
  Point3 centre;
  for (int k = 0; k < count; ++k) centre = centre + corners[k];
  centre = centre / count;
  Point3 n;
  for (int k = 0; k < count; ++k)
    n = n + Cross(corners[k] - centre, corners[(k + 1) % count] - centre);
  const double length = Norm(n);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  normal = n / length;
  d = -Dot(normal, centre);
  return std::isfinite(d);
}

// One polygon ready to fill: its outline on the raster and how its pixels are coloured.
struct PolygonFill {
  double sx[5];  // outline, closed: entry count equals entry 0
  double sy[5];
  int edges = 0;
  double av = 0.0, bv = 0.0, cv = 0.0, dPrime = 0.0;  // plane in viewer space
  std::uint8_t shade = 100;
  bool textured = false;
  Projection34 pPrime{};  // viewer space -> photograph pixels (homogeneous)
  const RasterImage* photo = nullptr;
  double halfPhotoWidth = 0.0;  // PW / 2
  double halfPhotoHeight = 0.0;
  double k1 = 0.0;
  double k2 = 0.0;
  SampleMode mode = SampleMode::kBilinear;
};

struct Raster {
  RasterImage& image;
  double* depth;
  int wd;
  int hd;
  double f;
};

// trunc(v) for a v already known to lie within the int range.
int Truncate(double v) {
  return static_cast<int>(v);
}

// The rows bandFirst .. bandLast of the polygon.
void FillPolygon(const PolygonFill& poly, const Raster& raster, int bandFirst, int bandLast) {
  double minY = poly.sy[0], maxY = poly.sy[0];
  for (int e = 1; e < poly.edges; ++e) {
    minY = std::min(minY, poly.sy[e]);
    maxY = std::max(maxY, poly.sy[e]);
  }
  if (!std::isfinite(minY) || !std::isfinite(maxY)) return;
  // Rows outside the outline's extent meet no edge; skipping them changes no pixel.
  const double first = std::max(static_cast<double>(bandFirst), std::ceil(minY));
  const double last = std::min(static_cast<double>(bandLast), std::floor(maxY));
  if (first > last) return;
  const int wd = raster.wd;
  const int halfW = wd / 2;
  const int halfH = raster.hd / 2;
  const double step = 1.0 / raster.f;
  const int stride = raster.image.stride();
  // Locals, not the record's fields: the pixel and depth writes could alias those, and the
  // compiler would reload every one of them for every pixel.
  const double av = poly.av, bv = poly.bv, cv = poly.cv, dPrime = poly.dPrime;
  const bool textured = poly.textured;
  const std::uint8_t shade = poly.shade;
  double p[12];
  std::memcpy(p, poly.pPrime.m, sizeof p);
  const double halfPhotoWidth = poly.halfPhotoWidth, halfPhotoHeight = poly.halfPhotoHeight;
  const double k1 = poly.k1, k2 = poly.k2;
  const SampleMode mode = poly.mode;

  for (int y = Truncate(first); y <= Truncate(last); ++y) {
    double xs[4];
    int count = 0;
    for (int e = 0; e < poly.edges; ++e) {
      const double x0 = poly.sx[e], y0 = poly.sy[e];
      const double x1 = poly.sx[e + 1], y1 = poly.sy[e + 1];
      if (y0 == y1) continue;
      const bool between = (y >= y0 && y <= y1) || (y >= y1 && y <= y0);
      if (!between) continue;
      const double x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
      int j = count++;
      while (j > 0 && xs[j - 1] > x) {
        xs[j] = xs[j - 1];
        --j;
      }
      xs[j] = x;
    }
    const double ry = (halfH - y) / raster.f;
    std::uint8_t* row = raster.image.bits() + static_cast<std::size_t>(raster.hd - 1 - y) * stride;
    double* depthRow = raster.depth + static_cast<std::size_t>(y) * wd;

    for (int pair = 0; pair + 1 < count; pair += 2) {
      const double left = xs[pair] + 0.5;
      const double right = xs[pair + 1] + 0.5;
      if (std::isnan(left) || std::isnan(right)) continue;
      // trunc, raised to 0 / lowered to Wd - 1, with the clamping done before the cast.
      const int xl = left > 0.0 ? Truncate(std::min(left, static_cast<double>(wd))) : 0;
      int xr = Truncate(std::clamp(right, -1.0, static_cast<double>(wd)));
      if (xr > wd - 1) xr = wd - 1;

      double rx = (xl - halfW) / raster.f;
      for (int x = xl; x < xr; ++x, rx += step) {
        const double z = -dPrime / (av * rx + bv * ry + cv);
        const double xv = z * rx;
        const double yv = z * ry;
        const double zv = z;
        double& depth = depthRow[x];
        std::uint8_t* pixel = row + 3 * x;
        if (textured && av * xv + bv * yv + cv * zv < 0.0) {
          if (!(z < depth)) continue;
          const double px = p[0] * xv + p[1] * yv + p[2] * zv + p[3];
          const double py = p[4] * xv + p[5] * yv + p[6] * zv + p[7];
          const double pw = p[8] * xv + p[9] * yv + p[10] * zv + p[11];
          const double xp = px / pw - halfPhotoWidth;
          const double yp = py / pw - halfPhotoHeight;
          const double r2 = xp * xp + yp * yp;
          const double s = 1.0 + r2 * (k1 + k2 * r2);
          const double col = xp * s + halfPhotoWidth;
          const double rowInPhoto = yp * s + halfPhotoHeight;
          // Outside the photograph the polygon is transparent.
          if (SamplePhotograph(*poly.photo, col, rowInPhoto, mode, pixel)) depth = z;
        } else if (z < depth) {
          depth = z;
          pixel[0] = pixel[1] = pixel[2] = shade;
        }
      }
    }
  }
}

// Rows are shared out in bands, one thread each. Every pixel still meets the polygons in list
// order, and nothing it computes depends on its band, so the picture is the same however many
// threads draw it.
void FillPolygons(const std::vector<PolygonFill>& polygons, const Raster& raster, int threads) {
  constexpr int kMaxThreads = 8;
  constexpr int kMinRowsPerBand = 32;
  DrawInRowBands(raster.hd, threads, kMaxThreads, kMinRowsPerBand, [&](int first, int last) {
    for (const PolygonFill& poly : polygons) FillPolygon(poly, raster, first, last);
  });
}

// Everything of a draw that does not change from polygon to polygon.
struct DrawSetup {
  Projection34 m{};        // M with its translation column set
  Projection34 inverse{};  // rows 1-3 of [M; 0 0 0 1]^-1, with Z̄ added to (3, 4)
  double zMean = 0.0;
  int wd = 0;
  int hd = 0;
};

// P' = Pcam * inverse, the 3x4 by the 4x4 whose fourth row is (0, 0, 0, 1).
Projection34 Compose(const Projection34& camera, const Projection34& inverse) {
  double full[16];
  std::memcpy(full, inverse.m, sizeof inverse.m);
  full[12] = full[13] = full[14] = 0.0;
  full[15] = 1.0;
  Projection34 out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += camera.m[4 * i + k] * full[4 * k + j];
      out.m[4 * i + j] = sum;
    }
  }
  return out;
}

// Builds the fill of polygon n, or false when it is not drawn.
bool PreparePolygon(const CKorvanelDoc& doc, int n, const DrawSetup& setup, PolygonFill& poly) {
  const PolygonRecord& record = doc.polygons[n - 1];
  const int image = record.image;
  if (image < 1 || image > doc.imageCount) return false;

  Point3 kept[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    const int p = record.corners[k];
    if (!doc.IsPointSet(image, p) || !doc.IsWorldPointSet(p)) return false;
    const WorldPoint& w = doc.worldPoints[p - 1];
    const Point3 shifted{w.x, w.y, w.z - setup.zMean};
    const ViewerPoint v = Project(setup.m, shifted, setup.wd, setup.hd);
    if (!v.inFront) continue;  // dropped, not clipped
    poly.sx[count] = v.sx;
    poly.sy[count] = v.sy;
    kept[count++] = shifted;
  }
  // Fewer than three corners in front leave nothing to fit a plane to.
  if (count < 3) return false;
  poly.sx[count] = poly.sx[0];
  poly.sy[count] = poly.sy[0];
  poly.edges = count;

  Point3 normal;
  double d = 0.0;
  if (!FitCornerPlane(kept, count, normal, d)) return false;

  const CameraRecord& camera = doc.cameras[image - 1];
  const bool solved = camera.IsSolved();
  if (solved) {
    // Turn the normal towards the photograph's camera, which looks along its +Z.
    const Rotation33 rcam = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const double towards = rcam.m[6] * normal.x + rcam.m[7] * normal.y + rcam.m[8] * normal.z;
    if (towards >= 0.0) {
      normal = {-normal.x, -normal.y, -normal.z};
      d = -d;
    }
  }
  const double* m = setup.m.m;
  poly.av = m[0] * normal.x + m[1] * normal.y + m[2] * normal.z;
  poly.bv = m[4] * normal.x + m[5] * normal.y + m[6] * normal.z;
  poly.cv = m[8] * normal.x + m[9] * normal.y + m[10] * normal.z;
  poly.dPrime = d - (poly.av * m[3] + poly.bv * m[7] + poly.cv * m[11]);
  if (!solved && poly.dPrime < 0.0) {
    // No camera to face: the face is taken as turned towards the viewer.
    poly.av = -poly.av;
    poly.bv = -poly.bv;
    poly.cv = -poly.cv;
    poly.dPrime = -poly.dPrime;
  }
  if (!std::isfinite(poly.av) || !std::isfinite(poly.bv) || !std::isfinite(poly.cv) ||
      !std::isfinite(poly.dPrime)) {
    return false;
  }
  poly.shade = 100;
  if (poly.cv < 0.0) {
    // cv >= -1 for a unit normal; rounding in a long-used rotation may pass it slightly.
    poly.shade = static_cast<std::uint8_t>(Truncate(std::min(200.0, 100.0 - 100.0 * poly.cv)));
  }

  const RasterImage* photo = doc.images[image - 1].get();
  poly.textured = solved && photo != nullptr && doc.settings.textureMapping != 0;
  if (poly.textured) {
    poly.pPrime = Compose(ProjectionValues(camera), setup.inverse);
    poly.photo = photo;
    poly.halfPhotoWidth = photo->width() / 2.0;
    poly.halfPhotoHeight = photo->height() / 2.0;
    poly.k1 = camera.k1;
    poly.k2 = camera.k2;
    poly.mode = doc.settings.view3dBilinear != 0 ? SampleMode::kBilinear : SampleMode::kNearest;
  }
  return true;
}

void SetPixel(ViewerSurface& surface, int x, int y, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return;
  surface.pixels[static_cast<std::size_t>(y) * surface.width + x] = colour;
}

// A one-pixel line from the first end to the second, the end pixel not drawn.
void DrawLine(ViewerSurface& surface, int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    SetPixel(surface, x0, y0, kViewerLine);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// trunc(v + 0.5) of a screen position; positions far outside the picture were clipped before.
int ScreenPixel(double v) {
  return Truncate(v + 0.5);
}

void DrawLines(const CKorvanelDoc& doc, const DrawSetup& setup, ViewerSurface& surface) {
  // Ends are clipped only when they lie so far out that a pixel walk would be long or the int
  // conversion undefined; inside this margin the line is exactly the rounded ends' line.
  constexpr double kReach = 1 << 20;
  for (int n = 1; n <= doc.lineCount; ++n) {
    const LineRecord& line = doc.lines[n - 1];
    if (!doc.IsWorldPointSet(line.pointA) || !doc.IsWorldPointSet(line.pointB)) continue;
    const WorldPoint& a = doc.worldPoints[line.pointA - 1];
    const WorldPoint& b = doc.worldPoints[line.pointB - 1];
    const ViewerPoint vb = Project(setup.m, {b.x, b.y, b.z - setup.zMean}, setup.wd, setup.hd);
    const ViewerPoint va = Project(setup.m, {a.x, a.y, a.z - setup.zMean}, setup.wd, setup.hd);
    if (!va.inFront || !vb.inFront) continue;
    double xa = va.sx, ya = va.sy, xb = vb.sx, yb = vb.sy;
    if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(xb) || !std::isfinite(yb))
      continue;
    const bool far = std::abs(xa) > kReach || std::abs(ya) > kReach || std::abs(xb) > kReach ||
                     std::abs(yb) > kReach;
    if (far &&
        !ClipSegment(xa, ya, xb, yb, -2.0, -2.0, surface.width + 1.0, surface.height + 1.0)) {
      continue;
    }
    DrawLine(surface, ScreenPixel(xa), ScreenPixel(ya), ScreenPixel(xb), ScreenPixel(yb));
  }
}

// The raster stretched onto the picture, nearest pixel (colour on colour).
void Present(const RasterImage& raster, ViewerSurface& surface) {
  const int wd = raster.width(), hd = raster.height();
  const int w = surface.width, h = surface.height;
  std::vector<int> sourceX(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) sourceX[x] = static_cast<int>(static_cast<long long>(x) * wd / w);
  for (int y = 0; y < h; ++y) {
    const int sourceY = static_cast<int>(static_cast<long long>(y) * hd / h);
    const std::uint8_t* row = raster.PixelAt(0, sourceY);
    std::uint32_t* out = surface.pixels.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + 3 * sourceX[x];
      out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
}

}  // namespace

ViewerCamera::ViewerCamera() : m(3, 4) {
  for (int k = 1; k <= 3; ++k) m.Set(k, k, 1.0);
}

Rotation33 ViewerRotation(ViewerAxis axis, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  switch (axis) {
    case ViewerAxis::kX:
      return {{1, 0, 0, 0, c, s, 0, -s, c}};
    case ViewerAxis::kY:
      return {{c, 0, -s, 0, 1, 0, s, 0, c}};
    case ViewerAxis::kZ:
      break;
  }
  return {{c, s, 0, -s, c, 0, 0, 0, 1}};
}

void RotateViewer(ViewerCamera& camera, ViewerAxis axis, double theta) {
  camera.m = ToMatrix(ViewerRotation(axis, theta)) * camera.m;
}

bool ApplyViewerKey(ViewerCamera& camera, ProjectSettings& settings, ViewerKey key) {
  const double a = settings.incrementAngle * kViewerRadiansPerDegree;
  auto toggle = [](int& value) { value = value == 0 ? 1 : 0; };
  switch (key) {
    case ViewerKey::kPageUp:
      camera.zoom *= 0.9;
      return false;
    case ViewerKey::kPageDown:
      camera.zoom *= 1.1;
      return false;
    case ViewerKey::kEnd:
      RotateViewer(camera, ViewerAxis::kZ, a);
      return false;
    case ViewerKey::kHome:
      RotateViewer(camera, ViewerAxis::kZ, -a);
      return false;
    case ViewerKey::kLeft:
      RotateViewer(camera, ViewerAxis::kY, -a);
      return false;
    case ViewerKey::kUp:
      RotateViewer(camera, ViewerAxis::kX, -a);
      return false;
    case ViewerKey::kRight:
      RotateViewer(camera, ViewerAxis::kY, a);
      return false;
    case ViewerKey::kDown:
      RotateViewer(camera, ViewerAxis::kX, a);
      return false;
    case ViewerKey::kPolygons:
      toggle(settings.view3dShowPolygons);
      return true;
    case ViewerKey::kLines:
      toggle(settings.view3dShowLines);
      return true;
    case ViewerKey::kTexture:
      toggle(settings.textureMapping);
      return true;
  }
  return false;
}

void DragViewer(ViewerCamera& camera, int x, int y, int width, int height) {
  const int dx = x - camera.lastX;
  const int dy = y - camera.lastY;
  camera.lastX = x;
  camera.lastY = y;
  if (width > 0) RotateViewer(camera, ViewerAxis::kY, dx * kViewerDragHalfTurn / width);
  if (height > 0) RotateViewer(camera, ViewerAxis::kX, dy * kViewerDragHalfTurn / height);
}

ViewerPoint ViewerProject(const Point3& shifted, int wd, int hd, const Matrix& m) {
  return Project(ToProjection34(m), shifted, wd, hd);
}

ViewerSurface::ViewerSurface() = default;
ViewerSurface::~ViewerSurface() = default;
ViewerSurface::ViewerSurface(ViewerSurface&&) noexcept = default;
ViewerSurface& ViewerSurface::operator=(ViewerSurface&&) noexcept = default;

void RenderModel(CKorvanelDoc& doc, ViewerCamera& camera, int width, int height,
                 ViewerSurface& surface, int threads) {
  doc.ComputeModelFrame();

  const int wd = width > 0 ? (width / 4) * 4 : 0;
  const int hd = height;
  // The off-screen raster of a window this small has no pixels, and cannot be made.
  if (wd < 1 || hd < 1) throw std::bad_alloc();

  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  surface.pixels.assign(area, kViewerBackground);
  surface.width = width;
  surface.height = height;

  DrawSetup setup;
  setup.wd = wd;
  setup.hd = hd;
  double sum = 0.0;
  int solved = 0;
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!doc.IsWorldPointSet(p)) continue;
    sum += doc.worldPoints[p - 1].z;
    ++solved;
  }
  setup.zMean = solved > 0 ? sum / solved : 0.0;

  if (!surface.raster || surface.raster->width() != wd || surface.raster->height() != hd) {
    surface.raster.reset();
    surface.raster = std::make_unique<RasterImage>(wd, hd);
  }
  RasterImage& raster = *surface.raster;
  std::memset(raster.bits(), kBackgroundByte, static_cast<std::size_t>(raster.stride()) * hd);
  surface.depth.assign(static_cast<std::size_t>(wd) * hd, kFarDepth);

  camera.m.Set(1, 4, 0.0);
  camera.m.Set(2, 4, 0.0);
  camera.m.Set(3, 4, setup.zMean * camera.zoom);
  setup.m = ToProjection34(camera.m);

  if (doc.settings.view3dShowPolygons != 0) {
    // The inverse of the viewer transform is the same for every polygon: made once per draw.
    Matrix full(4, 4);
    full.SetBlock(1, 1, camera.m);
    full.Set(4, 4, 1.0);
    full.InvertInPlace();
    full.Set(3, 4, full.Get(3, 4) + setup.zMean);
    setup.inverse = ToProjection34(full);

    std::vector<PolygonFill> polygons;
    polygons.reserve(static_cast<std::size_t>(doc.polygonCount));
    PolygonFill poly;
    for (int n = 1; n <= doc.polygonCount; ++n) {
      if (PreparePolygon(doc, n, setup, poly)) polygons.push_back(poly);
    }
    const Raster target{raster, surface.depth.data(), wd, hd, 1.4 * std::min(wd, hd)};
    FillPolygons(polygons, target, threads);
  }

  Present(raster, surface);
  if (doc.settings.view3dShowLines != 0) DrawLines(doc, setup, surface);
}

}  // namespace korvanel

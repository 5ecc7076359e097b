/*
 * Turns a polygon's four stored corners into a rectified texture. SourceOfPolygon collects
 * corners, photograph and camera, a gate decides whether they will do, and a fill function carries
 * each texel from a 3D point through the projection to a bilinear sample. The planar route goes
 * through TexturedFaceOf, which demands solved corners and a usable plane frame; the quad route
 * asks only for a usable source and corners spanning an area. Sources point into the document
 * without owning anything, so its images and cameras must stay in place meanwhile.
 */
#include "export/texture_extraction.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "export/photo_sampling.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"

namespace korvanel {
namespace {

// 8 * trunc(0.5 + value / 8), held within a range that no later product can overflow; NaN
// gives 0, which fails like any other empty size.
std::int64_t RoundToMultipleOf8(double value) {
  // Times 8 this is 8e15, well inside 64 bits, so infinities and huge settings end as a finite
  // size that CreateTextureRaster refuses.
  constexpr double kLimit = 1e15;
  // 516 gives 64.5 + 0.5 = 65 and so 520; 3 gives 0.875, truncated to 0.
  const double eighths = std::trunc(0.5 + value / 8.0);
  // Must come before the casts: NaN passes both limit comparisons, and converting it to an integer
  // is undefined.
  if (std::isnan(eighths)) return 0;
  if (eighths > kLimit) return 8 * static_cast<std::int64_t>(kLimit);
  if (eighths < -kLimit) return -8 * static_cast<std::int64_t>(kLimit);
  return 8 * static_cast<std::int64_t>(eighths);
}

// The raster may still hold the previous polygon's texture, which would show through wherever a
// projection misses the photograph.
void ClearToBlack(RasterImage& texture) {
  std::memset(
      texture.bits(), 0,
      static_cast<std::size_t>(texture.stride()) * static_cast<std::size_t>(texture.height()));
}

}  // namespace

TextureDimensions TextureSize(const ProjectSettings& settings) {
  return {RoundToMultipleOf8(settings.textureWidth), RoundToMultipleOf8(settings.textureHeight)};
}

RasterImage CreateTextureRaster(const TextureDimensions& size) {
  // Tested in 64 bits before the narrowing casts below: 4294967808 could turn into a plausible 512
  // as an int.
  if (size.width < 1 || size.height < 1 || size.width > kMaxTextureSide ||
      size.height > kMaxTextureSide) {
    throw std::bad_alloc();
  }
  return RasterImage(static_cast<int>(size.width), static_cast<int>(size.height));
}

void ExtractPlanarTexture(RasterImage& texture, const PlaneFrame& frame, const RasterImage& photo,
                          const CameraRecord& camera) {
  ClearToBlack(texture);
  const Projection34 p = ProjectionValues(camera);
  const int tw = texture.width();
  const int th = texture.height();
  const double rangeU = frame.maxU - frame.minU;
  const double rangeV = frame.maxV - frame.minV;
  // O + s U of every column, computed once: P = (O + s U) + t V is evaluated in that order
  // anyway, so this changes no bit. Rows outside, columns inside, for the texture's memory
  // order; every texel is computed from its own a and b, so the order changes no bit either.
  std::vector<Point3> columns(static_cast<std::size_t>(tw));
  for (int a = 0; a < tw; ++a) {
    // The product comes first and in double, so no integer division occurs: minU 2, rangeU 4, tw 8
    // and a = 7 give 5.5.
    const double s = frame.minU + rangeU * a / tw;
    columns[a] = {frame.origin.x + s * frame.u.x, frame.origin.y + s * frame.u.y,
                  frame.origin.z + s * frame.u.z};
  }
  for (int b = 0; b < th; ++b) {
    const double t = frame.minV + rangeV * b / th;
    const Point3 down{t * frame.v.x, t * frame.v.y, t * frame.v.z};
    // Each row starts afresh from PixelAt, since rows lie stride bytes apart, which need not be 3
    // * tw.
    std::uint8_t* texel = texture.PixelAt(0, b);
    for (int a = 0; a < tw; ++a, texel += 3) {
      const Point3& column = columns[a];
      const Point3 point{column.x + down.x, column.y + down.y, column.z + down.z};
      const HomogeneousPoint h = ProjectHomogeneous(p, point);
      SampleBilinear(photo, h.x / h.w, h.y / h.w, texel);
    }
  }
}

void FillQuadTexture(RasterImage& texture, const std::array<Point3, 4>& corners,
                     const RasterImage& photo, const CameraRecord& camera) {
  ClearToBlack(texture);
  const Projection34 p = ProjectionValues(camera);
  const double halfWidth = photo.width() / 2.0;
  const double halfHeight = photo.height() / 2.0;
  const double k1 = camera.k1;
  const double k2 = camera.k2;
  const Point3& p0 = corners[0];
  const Point3& p1 = corners[1];
  const Point3& p2 = corners[2];
  const Point3& p3 = corners[3];
  const int tw = texture.width();
  const int th = texture.height();
  for (int j = 0; j < th; ++j) {
    const double v = static_cast<double>(j) / th;
    std::uint8_t* texel = texture.PixelAt(0, j);
    for (int i = 0; i < tw; ++i, texel += 3) {
      const double u = static_cast<double>(i) / tw;
      // The four weights sum to 1: u = 0.25, v = 0.5 gives 0.375, 0.125, 0.125, 0.375. When P2
      // equals P3, as in a triangle, the rows narrow towards that point.
      const double w0 = (1.0 - u) * (1.0 - v);
      const double w1 = u * (1.0 - v);
      const double w2 = u * v;
      const double w3 = (1.0 - u) * v;
      const Point3 point{w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                         w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y,
                         w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z};
      const HomogeneousPoint h = ProjectHomogeneous(p, point);
      const double x = h.x / h.w - halfWidth;
      const double y = h.y / h.w - halfHeight;
      const double r2 = x * x + y * y;
      // x = 300, y = 400, k1 = 1e-8 and k2 = 0 give r2 = 250000 and scale 1.0025, so the sample
      // moves to 300.75, 401 from the centre. The offsets are in pixels, and k1 and k2 must suit
      // that unit.
      const double scale = 1.0 + r2 * (k1 + k2 * r2);
      SampleBilinear(photo, x * scale + halfWidth, y * scale + halfHeight, texel);
    }
  }
}

PolygonSource SourceOfPolygon(const CKorvanelDoc& doc, int polygon) {
  PolygonSource source;
  if (polygon < 1 || polygon > doc.GetPolygonCount()) return source;
  int owner = 0;
  std::array<int, 4> numbers{};
  doc.GetPolygon(polygon, owner, numbers);
  source.complete = true;
  for (int k = 0; k < 4; ++k) {
    Point3& corner = source.corners[k];
    corner = {NOT_SET, NOT_SET, NOT_SET};
    doc.GetWorldPoint(numbers[k], corner.x, corner.y, corner.z);
    source.complete = source.complete && doc.IsWorldPointSet(numbers[k]);
  }
  // An owner outside the project (a damaged project file) has neither photograph nor camera.
  if (owner < 1 || owner > doc.GetImageCount()) return source;
  source.photo = doc.images[owner - 1].get();
  source.camera = &doc.cameras[owner - 1];
  // Independent of complete: a source can have all its corners and no photograph, or the reverse.
  source.usable = source.photo != nullptr && source.camera->IsSolved();
  return source;
}

std::optional<TexturedFace> TexturedFaceOf(const CKorvanelDoc& doc, int polygon) {
  TexturedFace face;
  face.source = SourceOfPolygon(doc, polygon);
  const PolygonSource& source = face.source;
  if (!source.complete || !source.usable || !SpansArea(source.corners)) return std::nullopt;
  face.frame = ComputePlaneFrame(source.corners, FitPlane(source.corners));
  if (!FrameIsUsable(face.frame, source.corners)) return std::nullopt;
  return face;
}

namespace {

// The complete flag plays no part: corners go in as stored, which makes this gate looser than
// TexturedFaceOf. HasQuadTexture and ExtractQuadTexture share it so that they cannot disagree.
bool GivesQuadTexture(const PolygonSource& source) {
  return source.usable && SpansArea(source.corners);
}

}  // namespace

bool HasQuadTexture(const CKorvanelDoc& doc, int polygon) {
  return GivesQuadTexture(SourceOfPolygon(doc, polygon));
}

QuadTextureResult ExtractQuadTexture(const CKorvanelDoc& doc, int polygon, TextureFiles& textures,
                                     const std::string& path, int quality) {
  RasterImage texture = CreateTextureRaster(TextureSize(doc.settings));
  const PolygonSource source = SourceOfPolygon(doc, polygon);
  if (!GivesQuadTexture(source)) return QuadTextureResult::kSkipped;
  // After a failed write nothing will be replaced: the texture is only named.
  if (!textures.Doomed()) FillQuadTexture(texture, source.corners, *source.photo, *source.camera);
  // Called even for a doomed group, because Write records the path as attempted before it returns
  // false.
  return textures.Write(texture, path, quality) ? QuadTextureResult::kWritten
                                                : QuadTextureResult::kWriteFailed;
}

}  // namespace korvanel

// Rectified textures of polygons: for every texel a 3D point on the polygon is projected into the
// photograph the polygon was drawn on (its owner image; no other photograph is consulted) and the
// photograph is sampled bilinearly there. Texels whose projection misses the photograph stay black.
//
// Two mappings:
//   planar (VRML export)        P = O + s U + t V over the plane frame's bounding rectangle,
//                               s = minU + (maxU - minU) a / TW, t = minV + (maxV - minV) b / TH;
//                               no lens distortion; row b = 0 is the edge t = minV.
//   quad (selected textures)    P = (1-u)(1-v) P0 + u(1-v) P1 + u v P2 + (1-u) v P3,
//                               u = i / TW, v = j / TH: P0 top-left, P1 top-right, P2
//                               bottom-right, P3 bottom-left; radial distortion applied about
//                               the photograph's own centre (PW / 2, PH / 2).
// Texel (a, b) is column a from the left, row b from the top. a / TW never reaches 1, so the last
// column and row sample just inside the far edges.
//
// A texture is TW x TH with each side the setting rounded to a multiple of 8 (an exact half
// rounding up): 512 -> 512, 100 -> 104, 99 -> 96, below 4 -> 0. Sizes are computed in 64 bits;
// a side of 0 or less, or above kMaxTextureSide, fails like memory exhaustion (std::bad_alloc).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "export/plane_frame.h"
#include "export/texture_files.h"
#include "image/raster_image.h"
#include "model/project_settings.h"
#include "solver/camera_record.h"

namespace korvanel {

class CKorvanelDoc;

inline constexpr std::int64_t kMaxTextureSide = 16384;
inline constexpr int kTextureJpegQuality = 75;

struct TextureDimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

TextureDimensions TextureSize(const ProjectSettings& settings);

// A black texture raster; throws std::bad_alloc for a side outside 1 .. kMaxTextureSide.
RasterImage CreateTextureRaster(const TextureDimensions& size);

// Fills the texture (cleared to black first) by the planar mapping. The camera must be solved.
void ExtractPlanarTexture(RasterImage& texture, const PlaneFrame& frame, const RasterImage& photo,
                          const CameraRecord& camera);

// Fills the texture (cleared to black first) by the quad mapping.
void FillQuadTexture(RasterImage& texture, const std::array<Point3, 4>& corners,
                     const RasterImage& photo, const CameraRecord& camera);

// Where a polygon's texture comes from, or why it has none.
struct PolygonSource {
  bool usable = false;    // owner in 1 .. imageCount with a photograph and a solved camera
  bool complete = false;  // all four corners have solved world points
  const RasterImage* photo = nullptr;
  const CameraRecord* camera = nullptr;
  std::array<Point3, 4> corners;  // stored world coordinates; NOT_SET for unsolved corners
};

// polygon is 1-based; a number out of range gives an unusable source.
PolygonSource SourceOfPolygon(const CKorvanelDoc& doc, int polygon);

// A polygon as the face exports (VRML, OBJ, glTF) write it: where its texture comes from, and the
// plane frame of its texture coordinates.
struct TexturedFace {
  PolygonSource source;
  PlaneFrame frame;
};
// nullopt for a polygon those exports skip: a corner not solved, no photograph or solved camera,
// corners spanning no area, or a plane frame that is not usable.
std::optional<TexturedFace> TexturedFaceOf(const CKorvanelDoc& doc, int polygon);
// Whether the quad mapping has a texture for the polygon (ExtractQuadTexture does not skip it).
bool HasQuadTexture(const CKorvanelDoc& doc, int polygon);

enum class QuadTextureResult {
  kWritten,
  kSkipped,      // no solved camera, owner out of range, corners spanning no area: no file
  kWriteFailed,  // the JPEG could not be written (no partial file is left)
};

// The quad texture of a polygon written as a JPEG file of `textures`, replaced when their group
// is committed. Creates the texture raster first, so a texture size of 0 or less throws
// std::bad_alloc whatever the polygon. Corners are taken as stored, solved or not.
QuadTextureResult ExtractQuadTexture(const CKorvanelDoc& doc, int polygon, TextureFiles& textures,
                                     const std::string& path, int quality);

}  // namespace korvanel

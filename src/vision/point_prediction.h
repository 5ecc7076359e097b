// Where a point marked on one photograph should lie on another, and how the neighbourhood maps
// between the two, before the correlation refines it: from points both photographs share, or
// from oriented cameras.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "solver/camera_record.h"
#include "vision/point_match.h"

namespace korvanel {

// One point marked on both photographs: its position on the first and on the second.
struct MarkPair {
  PixelPosition a;
  PixelPosition b;
};

// A predicted position, the map round it and the band to search.
struct Prediction {
  PixelPosition position;
  LocalAffine local;
  SearchBand band;
};

// From the nearest shared points (at most 8): a homography with five or more, an affine map with
// three or four. The search window grows with how badly the map fits its own points. Nothing
// with fewer than three, or with points nearly on one line.
std::optional<Prediction> PredictFromNeighbours(std::span<const MarkPair> shared,
                                                PixelPosition inA);

// A mark on an oriented photograph.
struct OrientedMark {
  const CameraRecord* camera = nullptr;
  PixelPosition position;
};

// The world point seen by every mark (two or more, distortion removed), by linear
// triangulation; nothing when the rays are degenerate or the point lies behind a camera.
std::optional<Point3> TriangulateMarks(std::span<const OrientedMark> marks);

// The marked position without the camera's lens distortion.
PixelPosition Undistort(const CameraRecord& camera, PixelPosition marked);

// The map near world point `world` from the photograph of `a` to that of `b`, through the plane
// fitted to `neighbours` (the nearest world points) when they lie near one, else the plane
// facing both cameras alike.
LocalAffine LocalAffineThroughPlane(const CameraRecord& a, const CameraRecord& b,
                                    const Point3& world, PixelPosition inA,
                                    std::span<const Point3> neighbours);

// The projection of a triangulated point on `target`, searched in a small window.
std::optional<Prediction> PredictFromWorldPoint(const CameraRecord& source, PixelPosition inSource,
                                                const CameraRecord& target, const Point3& world,
                                                std::span<const Point3> neighbours);

// A point marked on one oriented photograph only: its ray between the depths `nearDepth` and
// `farDepth` (in front of `source`) projected on `target`, a strip a few pixels wide.
std::optional<Prediction> PredictAlongRay(const CameraRecord& source, PixelPosition inSource,
                                          const CameraRecord& target, double nearDepth,
                                          double farDepth, std::span<const Point3> neighbours);

// The depth of `world` in front of `camera` (its camera-frame Z).
double DepthIn(const CameraRecord& camera, const Point3& world);

}  // namespace korvanel

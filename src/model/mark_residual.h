// The residual of a mark: from the mark to where the solved model puts its point (lens distortion
// included), in pixels. The report, the point quality list and the residual vectors all take it
// from here, so that they never disagree about a mark.
#pragma once

#include <cmath>

#include "model/records.h"
#include "solver/camera_model.h"

namespace korvanel {

struct MarkResidual {
  double dx = 0.0;
  double dy = 0.0;
  // Not a number when the model puts the point nowhere (behind the camera, a broken model).
  double Length() const { return std::sqrt(dx * dx + dy * dy); }
};

// `camera` prepared once per photograph (PrepareProjection); the same numbers as the document's
// ProjectPoint.
inline MarkResidual ResidualOf(const CameraProjection& camera, const ImagePoint& mark,
                               const WorldPoint& world) {
  const PixelPosition at = ProjectPoint(camera, Point3{world.x, world.y, world.z});
  return {at.x - mark.x, at.y - mark.y};
}

}  // namespace korvanel

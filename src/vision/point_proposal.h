// A point's proposed position on a photograph where it is not marked: predicted from the
// oriented cameras (the projection of the point triangulated from every oriented photograph
// that has it, or its ray when only one has it) or, before any calculation, from the points
// marked on both photographs near it; then found by the warped-template correlation.
#pragma once

#include <optional>
#include <vector>

#include "solver/camera_record.h"
#include "vision/point_match.h"

namespace korvanel {

// What a proposal looks at: per photograph (0-based) its picture, camera (unsolved where not
// oriented) and marks (index point - 1, x NOT_SET where unmarked); the solved world points.
struct ProposalScene {
  struct Photograph {
    const RasterImage* image = nullptr;
    CameraRecord camera;
    std::vector<PixelPosition> marks;
  };
  std::vector<Photograph> photographs;
  std::vector<std::optional<Point3>> worldPoints;  // index point - 1

  bool IsMarked(int photograph, int point) const;
};

enum class ProposalSource { kNone, kProjection, kRay, kNeighbours };

struct Proposal {
  int point = 0;       // 1-based
  int photograph = 0;  // 1-based
  ProposalSource source = ProposalSource::kNone;
  int templatePhotograph = 0;  // whose pixels were matched, 1-based; 0 when none
  PointMatch match;            // found false when there was no prediction or no peak
};

// The proposal of `point` on `photograph` (both 1-based), where it is not marked.
Proposal ProposePoint(const ProposalScene& scene, int point, int photograph,
                      const MatchSettings& settings = {});

// A click placing `point` on `photograph` by hand, moved to where the template fits best within
// `radius` pixels of it: the same template, map and acceptance tests as a proposal, searched
// round the click instead of the prediction (taken as it is when nothing predicts the map).
Proposal RefineClick(const ProposalScene& scene, int point, int photograph, PixelPosition click,
                     double radius, const MatchSettings& settings = {});

}  // namespace korvanel

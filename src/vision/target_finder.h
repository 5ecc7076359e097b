// Coded targets found in a photograph: square fiducial markers of one dictionary, each with its
// id, its four corners refined to sub-pixel accuracy and its centre.
//
// Positions are in the project's pixel convention: the origin at the top-left corner of the
// top-left pixel, so pixel (i, j) spans [i, i + 1) x [j, j + 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vision/target_dictionary.h"

namespace korvanel {

class RasterImage;

struct TargetPosition {
  double x = 0.0;
  double y = 0.0;
};

struct FoundTarget {
  int id = 0;
  // In the marker's own order: top-left, top-right, bottom-right, bottom-left of the printed
  // square, wherever they lie in the photograph.
  std::array<TargetPosition, 4> corners;
  // Where the diagonals cross: the projection of the square's centre under any perspective.
  TargetPosition centre;
};

struct TargetSearch {
  TargetDictionary dictionary = DefaultTargetDictionary();
  // The shortest side, in pixels, of a marker worth taking: smaller quadrilaterals are noise
  // (a few pixels of texture that happen to decode) and are not even looked for.
  double minSidePx = 20.0;
};

struct TargetFindings {
  std::vector<FoundTarget> targets;  // ascending ids
  // Candidates looked at and refused: quadrilaterals that did not decode, and decoded ones that
  // failed the checks (too small, not convex, an id found twice).
  int rejected = 0;
};

// An 8-bit grey picture, rows top-down.
struct GreyPicture {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next
};

TargetFindings FindTargets(const GreyPicture& picture, const TargetSearch& search);
// The same for a photograph of the project (converted to grey first).
TargetFindings FindTargets(const RasterImage& photograph, const TargetSearch& search);

}  // namespace korvanel

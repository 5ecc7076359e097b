// Finding a point marked on one photograph in another by normalised cross-correlation.
//
// The template (15 x 15 pixels of the second photograph by default) is cut from the first
// photograph through the local affine map between the two, so that rotation, scale and
// foreshortening do not spoil the correlation. The search covers a band of the second
// photograph: a window round one predicted position, or a strip along an epipolar segment. The
// best peak is refined to sub-pixel by a paraboloid through its 3 x 3 neighbourhood and accepted
// only when it is high and no other peak comes close to it, so that a repeated pattern (a brick,
// a window of a row) is refused rather than matched to its neighbour.
//
// Positions are photograph pixels as marked: origin at the top-left corner of the first pixel,
// so the centre of pixel (i, j) is (i + 0.5, j + 0.5).
#pragma once

#include "solver/camera_model.h"

namespace korvanel {

class RasterImage;

// The linear part of the map from the first photograph to the second near the point: an offset
// (dx, dy) in the first becomes (m11 dx + m12 dy, m21 dx + m22 dy) in the second.
struct LocalAffine {
  double m11 = 1.0, m12 = 0.0;
  double m21 = 0.0, m22 = 1.0;

  double Determinant() const { return m11 * m22 - m12 * m21; }
};

// The positions of the second photograph within halfWidth of the segment from..to; a window of
// radius halfWidth round one position when the two ends coincide.
struct SearchBand {
  PixelPosition from;
  PixelPosition to;
  double halfWidth = 0.0;
};

struct MatchSettings {
  int templateRadius = 7;           // the template is 2 r + 1 pixels square
  double minimumCorrelation = 0.8;  // the best peak must reach this
  double secondPeakRatio = 0.9;     // any other peak must stay below this share of the best
};

struct PointMatch {
  bool found = false;     // the band held a correlation peak
  bool accepted = false;  // found, and the peak passed the acceptance test
  PixelPosition position;
  double correlation = 0.0;         // at the best peak
  double secondCorrelation = -1.0;  // the best other local peak, -1 when none
};

// The match in `b` of the position `inA` of `a`. Nothing is found when the template would reach
// out of `a`, is too flat to correlate, the map is degenerate, or the band lies outside `b`.
PointMatch MatchPoint(const RasterImage& a, PixelPosition inA, const RasterImage& b,
                      const LocalAffine& aToB, const SearchBand& band,
                      const MatchSettings& settings = {});

}  // namespace korvanel

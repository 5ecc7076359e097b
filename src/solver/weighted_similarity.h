// The similarity that carries solved points onto surveyed ones: target = s R source + t, the
// weighted least-squares optimum in closed form (Umeyama's solution by the SVD of the weighted
// cross-covariance). Every row counts towards the scale, any rotation is reached (a half turn
// too), and a reflection is never returned.
//
// Known distances may join the scale: a distance row says |source_a - source_b| (its `solved`
// length) should be `length` after scaling. The rotation does not depend on the scale, so the
// optimum stays closed-form: s = (sum w (b - b~).R(a - a~) + sum v L d) / (sum w |a - a~|^2 +
// sum v d^2).
#pragma once

#include <optional>
#include <span>

#include "solver/similarity.h"

namespace korvanel {

struct WeightedRow {
  double x, y, z;     // source
  double tx, ty, tz;  // target
  double weight;      // 1 / sigma^2, > 0
};

struct DistanceRow {
  double solved;  // source length
  double length;  // target length
  double weight;  // 1 / sigma^2, > 0
};

// nullopt for fewer than three rows, rows whose sources or targets lie on one line, or
// non-finite input. On one line: the targets' weighted RMS distance from their best-fitting line
// is below `minimumSpread` (target units), or either side's below 1e-6 of its spread along it.
// An absolute spread, not only a ratio: one gross row far away (a typing error) makes every
// ratio small, while the others still fix the rotation about the line.
std::optional<SimilarityTransform> FitWeightedSimilarity(
    std::span<const WeightedRow> rows, std::span<const DistanceRow> distances = {},
    double minimumSpread = 0.0);

// Whether three or more points span more than a line: the weighted RMS distance from the
// best-fitting line is at least `minimumSpread` and at least `ratio` of the RMS spread along it.
bool SpansPlane(std::span<const WeightedRow> rows, bool targets, double ratio = 1e-6,
                double minimumSpread = 0.0);

}  // namespace korvanel

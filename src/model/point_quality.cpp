/*
 * Collects quality figures for each marked point and sorts them for display, without changing the
 * document. One pass over the photographs counts marks and tracks the worst residual in two arrays
 * indexed by point number; a second pass over the points turns those arrays into entries and adds
 * the scaled precisions and the place in the suspect list. Sorting works on finished entries
 * alone, through one key function that serves every column.
 */
#include "model/point_quality.h"

#include <algorithm>
#include <cmath>

#include "model/korvanel_doc.h"
#include "model/mark_residual.h"
#include "solver/camera_model.h"

namespace korvanel {
namespace {

// The NOT_SET marker has to be caught before scaling, since the product would look like an
// ordinary precision.
std::optional<double> Scaled(double sigma, double scale) {
  if (sigma == NOT_SET || !std::isfinite(sigma)) return std::nullopt;
  return scale * sigma;
}

// Integer columns are widened to double so that one comparison can order any column.
std::optional<double> ColumnValue(const PointQuality& entry, PointQualityColumn column) {
  switch (column) {
    case PointQualityColumn::kPoint:
      return entry.point;
    case PointQualityColumn::kPhotographs:
      return entry.photographs;
    case PointQualityColumn::kLargestResidual:
      return entry.largestResidual;
    case PointQualityColumn::kSigmaX:
      return entry.sigmaX;
    case PointQualityColumn::kSigmaY:
      return entry.sigmaY;
    case PointQualityColumn::kSigmaZ:
      return entry.sigmaZ;
    case PointQualityColumn::kSuspect:
      return entry.suspectRank;
  }
  return std::nullopt;
}

// The value to order by: a residual that is not a number goes last with the absent ones, so that
// the ordering stays strict and weak.
std::optional<double> SortKey(const PointQuality& entry, PointQualityColumn column) {
  const std::optional<double> value = ColumnValue(entry, column);
  return value && !std::isnan(*value) ? value : std::nullopt;
}

}  // namespace

std::vector<PointQuality> ComputePointQuality(const CKorvanelDoc& doc) {
  const int highest = doc.GetHighestPointNumber();
  // [p]: photographs marking point p and its worst residual so far (negative: none yet).
  std::vector<int> photographs(static_cast<std::size_t>(highest) + 1, 0);
  // A length is never negative, so even a residual of exactly 0 replaces the starting -1.
  std::vector<double> largest(static_cast<std::size_t>(highest) + 1, -1.0);

  for (int image = 1; image <= doc.GetImageCount(); ++image) {
    const CameraRecord& camera = doc.cameras[image - 1];
    const bool oriented = camera.IsSolved();
    // Prepared once per photograph; the same numbers as the document's ProjectPoint.
    const CameraProjection projection = PrepareProjection(camera);
    for (int point = 1; point <= highest; ++point) {
      if (!doc.IsPointSet(image, point)) continue;
      // Counted before the camera is tested, so a point marked only on unoriented photographs
      // still gets an entry, without a residual.
      ++photographs[point];
      if (!oriented || !doc.IsWorldPointSet(point)) continue;
      const double residual =
          ResidualOf(projection, doc.marks.At(image, point), doc.worldPoints[point - 1]).Length();
      // A residual that is not a number must show, not vanish behind a finite one.
      if (!(residual <= largest[point])) largest[point] = residual;
    }
  }

  const double scale = doc.ScaleFactor();
  std::vector<PointQuality> entries;
  for (int point = 1; point <= highest; ++point) {
    if (photographs[point] == 0) continue;
    PointQuality entry;
    entry.point = point;
    entry.photographs = photographs[point];
    // The starting -1 fails both tests and leaves the residual absent; NaN needs its own test
    // because it fails every comparison.
    if (largest[point] >= 0.0 || std::isnan(largest[point])) {
      entry.largestResidual = largest[point];
    }
    if (doc.IsWorldPointSet(point)) {
      const WorldPoint& w = doc.worldPoints[point - 1];
      entry.sigmaX = Scaled(w.sigmaX, scale);
      entry.sigmaY = Scaled(w.sigmaY, scale);
      entry.sigmaZ = Scaled(w.sigmaZ, scale);
    }
    for (std::size_t k = 0; k < doc.suspectMarks.size(); ++k) {
      const SuspectMark& mark = doc.suspectMarks[k];
      // A mark removed since the calculation is passed over, but ranks still count the whole list:
      // if the point's first usable mark is at index 3, its rank is 4.
      if (mark.point != point || !doc.IsPointSet(mark.image, point)) continue;
      entry.suspectRank = static_cast<double>(k + 1);
      entry.suspectImage = mark.image;
      break;
    }
    entries.push_back(entry);
  }
  return entries;
}

void SortPointQuality(std::vector<PointQuality>& entries, PointQualityColumn column,
                      bool ascending) {
  // Stability lets sorts build on each other: sorting by photographs and then by residual keeps
  // equal residuals in photograph order.
  std::stable_sort(entries.begin(), entries.end(),
                   [column, ascending](const PointQuality& a, const PointQuality& b) {
                     const std::optional<double> va = SortKey(a, column);
                     const std::optional<double> vb = SortKey(b, column);
                     // Decided before the direction is applied, which keeps absent values last
                     // both ways; two absent values compare as equal.
                     if (!va || !vb) return va.has_value() && !vb.has_value();
                     // Descending swaps the operands instead of negating the result, because a
                     // negated test would be true for equal values and no longer a strict
                     // ordering.
                     return ascending ? *va < *vb : *vb < *va;
                   });
}

}  // namespace korvanel

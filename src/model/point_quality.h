// How well each marked point is determined, for the point-quality list: on how many photographs
// it is marked, its worst residual, the precision of its world point, and whether the last
// calculation found one of its marks probably wrong.
//
// The residual of a mark is the report's: the distance in pixels between the marked position and
// the projection of the world point into the photograph's camera, lens distortion included; it
// exists only on photographs whose camera is oriented and for a point whose world point is set.
// Precisions are shown as the table view shows coordinates: ScaleFactor x sigma (millimetres
// with a scale line, solver units x 1000 without one), not rotated into the model frame.
#pragma once

#include <optional>
#include <vector>

namespace korvanel {

class CKorvanelDoc;

struct PointQuality {
  int point = 0;        // point number
  int photographs = 0;  // photographs on which the point is marked, at least 1
  // Largest residual over the oriented photographs on which it is marked, pixels; absent when
  // there is none (no oriented photograph, or the world point is not set).
  std::optional<double> largestResidual;
  // ScaleFactor x the world point's standard deviations; absent when the point is not solved or
  // has no precision.
  std::optional<double> sigmaX;
  std::optional<double> sigmaY;
  std::optional<double> sigmaZ;
  // Where the calculation found a mark of this point probably wrong: its place in that list
  // (1 the most harmful) and the photograph.
  std::optional<double> suspectRank;
  int suspectImage = 0;
};

// One entry per point number marked on at least one photograph, in ascending point number.
std::vector<PointQuality> ComputePointQuality(const CKorvanelDoc& doc);

enum class PointQualityColumn {
  kPoint,
  kPhotographs,
  kLargestResidual,
  kSigmaX,
  kSigmaY,
  kSigmaZ,
  kSuspect,
};

// Sorts by one column, ascending or descending. Stable: entries with equal values keep their
// order. Absent values come last in either direction.
void SortPointQuality(std::vector<PointQuality>& entries, PointQualityColumn column,
                      bool ascending = true);

}  // namespace korvanel

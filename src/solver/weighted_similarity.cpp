/*
 * Fits scale, rotation and translation between two weighted point sets in closed form. SpansPlane
 * first refuses sets whose points do not fix a rotation; FitWeightedSimilarity then centres both
 * sides on their weighted means and takes the rotation from the SVD of the covariance, the scale
 * from sums in which distance rows may join, and the translation last, since it needs both.
 */
#include "solver/weighted_similarity.h"

#include <cmath>
#include <opencv2/core.hpp>

namespace korvanel {
namespace {

cv::Vec3d Source(const WeightedRow& r) {
  return {r.x, r.y, r.z};
}
cv::Vec3d Target(const WeightedRow& r) {
  return {r.tx, r.ty, r.tz};
}

}  // namespace

bool SpansPlane(std::span<const WeightedRow> rows, bool targets, double ratio,
                double minimumSpread) {
  if (rows.size() < 3) return false;
  cv::Vec3d mean(0, 0, 0);
  double total = 0.0;
  for (const WeightedRow& r : rows) {
    // Written as a negation so that a NaN weight is skipped too.
    if (!(r.weight > 0.0)) continue;
    mean += r.weight * (targets ? Target(r) : Source(r));
    total += r.weight;
  }
  if (!(total > 0.0)) return false;
  mean /= total;
  cv::Matx33d scatter = cv::Matx33d::zeros();
  for (const WeightedRow& r : rows) {
    if (!(r.weight > 0.0)) continue;
    const cv::Vec3d d = (targets ? Target(r) : Source(r)) - mean;
    scatter += r.weight * (d * d.t());
  }
  cv::Matx31d values;
  cv::SVD::compute(scatter, values, cv::SVD::NO_UV);
  if (!std::isfinite(values(0)) || !(values(0) > 0.0)) return false;
  // Singular values of the scatter are squared spreads, weighted sums.
  return values(1) >= ratio * ratio * values(0) &&
         values(1) >= minimumSpread * minimumSpread * total;
}

std::optional<SimilarityTransform> FitWeightedSimilarity(std::span<const WeightedRow> rows,
                                                         std::span<const DistanceRow> distances,
                                                         double minimumSpread) {
  // `minimumSpread` is in target units, so only the targets are held to it.
  if (!SpansPlane(rows, false) || !SpansPlane(rows, true, 1e-6, minimumSpread)) return std::nullopt;
  double total = 0.0;
  cv::Vec3d meanA(0, 0, 0), meanB(0, 0, 0);
  for (const WeightedRow& r : rows) {
    // Stricter than SpansPlane, which passes over rows without a positive weight: here one bad
    // weight refuses the whole fit.
    if (!(r.weight > 0.0) || !std::isfinite(r.weight)) return std::nullopt;
    total += r.weight;
    meanA += r.weight * Source(r);
    meanB += r.weight * Target(r);
  }
  meanA /= total;
  meanB /= total;
  cv::Matx33d covariance = cv::Matx33d::zeros();
  double spreadA = 0.0;
  for (const WeightedRow& r : rows) {
    const cv::Vec3d a = Source(r) - meanA;
    const cv::Vec3d b = Target(r) - meanB;
    covariance += r.weight * (b * a.t());
    spreadA += r.weight * a.dot(a);
  }
  cv::Matx33d u, vt;
  cv::Matx31d w;
  cv::SVD::compute(covariance, w, u, vt);
  // The proper rotation nearest the covariance: the smallest direction flips when U V^T would
  // mirror.
  const double sign = cv::determinant(u) * cv::determinant(vt) < 0.0 ? -1.0 : 1.0;
  const cv::Matx33d d(1, 0, 0, 0, 1, 0, 0, 0, sign);
  const cv::Matx33d rotation = u * d * vt;
  // The sum of w b.(R a) over the centred rows. With values 4, 3, 1 and a sign of -1 it is 6, not
  // 8.
  double numerator = w(0) + w(1) + sign * w(2);
  double denominator = spreadA;
  for (const DistanceRow& row : distances) {
    if (!(row.weight > 0.0) || !std::isfinite(row.weight)) return std::nullopt;
    numerator += row.weight * row.length * row.solved;
    denominator += row.weight * row.solved * row.solved;
  }
  // Centred sums of 20 / 10 give 2; a distance row with weight 1, solved 2 and length 5 makes it
  // 30 / 14, about 2.14. Without distance rows the divisor is spreadA, above 0 once SpansPlane has
  // passed.
  const double scale = numerator / denominator;
  const cv::Vec3d translation = meanB - scale * (rotation * meanA);
  SimilarityTransform fit;
  for (int i = 0; i < 3; ++i) {
    // Set counts rows and columns from 1, OpenCV from 0.
    for (int j = 0; j < 3; ++j) fit.rotation.Set(i + 1, j + 1, rotation(i, j));
    fit.translation.Set(i + 1, 1, translation(i));
  }
  fit.scale = scale;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!std::isfinite(rotation(i, j))) return std::nullopt;
  if (!std::isfinite(scale) || !(scale > 0.0) || !std::isfinite(cv::norm(translation)))
    return std::nullopt;
  return fit;
}

}  // namespace korvanel

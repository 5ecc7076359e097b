#include "solver/fit_summary.h"

#include <algorithm>
#include <cmath>

namespace korvanel {
namespace {

constexpr double kDoubtfulRatio = 3.0;
// Below this the residuals are a careful marker's, whatever their spread.
constexpr double kDoubtfulRms = 1.0;  // pixels
// The RMS of the distance over the best-fitting half of the marks, times this, estimates the RMS
// of all of them when every mark is merely noisy (normal errors in x and y: the distance is
// Rayleigh distributed, sqrt(2) / sqrt(2 (1 - ln 2)) = 1.806 at the median).
constexpr double kBestHalfToAll = 1.806;

}  // namespace

FitSummary SummariseFit(std::vector<double> distances) {
  FitSummary fit;
  if (distances.empty()) return fit;
  double all = 0.0;
  for (double r : distances) all += r * r;
  fit.rms = std::sqrt(all / distances.size());
  fit.largest = *std::max_element(distances.begin(), distances.end());
  if (distances.size() < 4) return fit;
  const std::size_t half = distances.size() / 2;
  std::nth_element(distances.begin(), distances.begin() + half, distances.end());
  double best = 0.0;
  for (std::size_t k = 0; k < half; ++k) best += distances[k] * distances[k];
  fit.noise = std::sqrt(best / half) * kBestHalfToAll;
  // Not a number anywhere is doubtful too.
  fit.doubtful = !(fit.rms <= kDoubtfulRms || fit.rms <= kDoubtfulRatio * fit.noise);
  return fit;
}

}  // namespace korvanel

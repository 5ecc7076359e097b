#include "solver/fit_summary.h"

#include <algorithm>
#include <cmath>

#include "solver/camera_model.h"

namespace korvanel {
namespace {

constexpr double kDoubtfulRatio = 3.0;
// Below this the residuals are a careful marker's, whatever their spread.
constexpr double kDoubtfulRms = 1.0;  // pixels
// The RMS of the distance over the best-fitting half of the marks, times this, estimates the RMS
// of all of them when every mark is merely noisy (normal errors in x and y: the distance is
// Rayleigh distributed, sqrt(2) / sqrt(2 (1 - ln 2)) = 1.806 at the median).
constexpr double kBestHalfToAll = 1.806;
// A photograph may see at most this share of its marked points behind it.
constexpr double kBehindShare = 0.1;

// Calls seen(image, point, behind) for each set world point marked on an oriented photograph.
template <typename Seen>
void ForEachDepth(const CalcWorkspace& ws, Seen seen) {
  const int lastImage = std::min(ws.highestImage, CalcWorkspace::kMaxImages);
  const int lastPoint = std::min(ws.highestPoint, CalcWorkspace::kMaxPoints);
  for (int i = 1; i <= lastImage; ++i) {
    if (!ws.IsOriented(i)) continue;
    const CameraProjection camera = PrepareProjection(ws.cameras[i - 1]);
    for (int p = 1; p <= lastPoint; ++p) {
      if (!ws.IsWorldPointSet(p) || !ws.IsMarked(i, p)) continue;
      const Point3 world{ws.worldX[p - 1], ws.worldY[p - 1], ws.worldZ[p - 1]};
      seen(i, p, ProjectHomogeneous(camera.p, world).w < 0.0);
    }
  }
}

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

DepthSummary SummariseDepths(const CalcWorkspace& ws) {
  DepthSummary worst;
  DepthSummary current;
  const auto close = [&] {
    if (current.behind > 0 &&
        (worst.image == 0 || current.behind * worst.marked > worst.behind * current.marked))
      worst = current;
  };
  ForEachDepth(ws, [&](int image, int, bool behind) {
    if (image != current.image) {
      close();
      current = {image, 0, 0, false};
    }
    ++current.marked;
    current.behind += behind ? 1 : 0;
  });
  close();
  worst.wrong = worst.behind > kBehindShare * worst.marked;
  return worst;
}

std::vector<SuspectMark> MarksBehind(const CalcWorkspace& ws) {
  std::vector<SuspectMark> marks;
  ForEachDepth(ws, [&](int image, int point, bool behind) {
    if (!behind) return;
    SuspectMark mark;
    mark.image = image;
    mark.point = point;
    mark.behind = true;
    marks.push_back(mark);
  });
  return marks;
}

}  // namespace korvanel

#include "vision/point_match.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "solver/segment_clip.h"
#include "vision/gray_region.h"

namespace korvanel {
namespace {

// Grey levels (0..255) below which a template holds too little texture to correlate.
constexpr double kFlatTemplate = 2.5;
// Local peaks nearer than this (pixels of the second photograph) to the best are its shoulder.
constexpr double kPeakExclusion = 3.0;
// Pixels of segment searched at a time.
constexpr double kPieceLength = 48.0;

double DistanceToSegment(double px, double py, const cv::Point2d& a, const cv::Point2d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// The template as the second photograph would show it, centred on `centre` (OpenCV pixel
// centres) of `a`; empty when it would reach out of `a`.
cv::Mat WarpedTemplate(const RasterImage& a, const cv::Point2d& centre, const LocalAffine& aToB,
                       int radius) {
  const double det = aToB.Determinant();
  const double i11 = aToB.m22 / det, i12 = -aToB.m12 / det;
  const double i21 = -aToB.m21 / det, i22 = aToB.m11 / det;
  const double ex = radius * (std::abs(i11) + std::abs(i12)) + 2.0;
  const double ey = radius * (std::abs(i21) + std::abs(i22)) + 2.0;
  // Also keeps every number below in int: a centre outside the photograph has no template.
  if (!(centre.x - ex >= 0.0 && centre.y - ey >= 0.0 && centre.x + ex + 2.0 <= a.width() &&
        centre.y + ey + 2.0 <= a.height())) {
    return {};
  }
  const cv::Rect rect(
      static_cast<int>(std::floor(centre.x - ex)), static_cast<int>(std::floor(centre.y - ey)),
      static_cast<int>(std::ceil(2.0 * ex)) + 2, static_cast<int>(std::ceil(2.0 * ey)) + 2);
  if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > a.width() ||
      rect.y + rect.height > a.height()) {
    return {};
  }
  cv::Mat patch = GrayRegion(a, rect);
  // Where the first photograph shows the point larger, each template pixel stands for several
  // of its pixels: blur them first, or the template aliases.
  const double shrink = 1.0 / std::sqrt(std::abs(det));
  if (shrink > 1.2) {
    const double sigma = 0.5 * std::sqrt(shrink * shrink - 1.0);
    cv::GaussianBlur(patch, patch, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
  }
  // Template pixel u maps to patch position inverse(aToB) (u - radius) + centre - rect corner.
  const double cx = centre.x - rect.x, cy = centre.y - rect.y;
  const cv::Matx23d toPatch(i11, i12, cx - radius * (i11 + i12), i21, i22,
                            cy - radius * (i21 + i22));
  cv::Mat warped;
  cv::warpAffine(patch, warped, toPatch, cv::Size(2 * radius + 1, 2 * radius + 1),
                 cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  return warped;
}

// Offset of the stationary point of the least-squares paraboloid through the 3 x 3 values
// round (col, row); each 1-D parabola alone where the paraboloid has no maximum near there.
cv::Point2d PeakOffset(const cv::Mat& score, int col, int row) {
  double sum[6] = {};  // f, x f, y f, x^2 f, x y f, y^2 f
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const double f = score.at<float>(row + dy, col + dx);
      sum[0] += f;
      sum[1] += dx * f;
      sum[2] += dy * f;
      sum[3] += dx * dx * f;
      sum[4] += dx * dy * f;
      sum[5] += dy * dy * f;
    }
  }
  // f = a + b x + c y + d x^2 + e x y + g y^2 over the grid {-1, 0, 1}^2.
  const double b = sum[1] / 6.0, c = sum[2] / 6.0, e = sum[4] / 4.0;
  const double s = sum[3] / 2.0 + sum[5] / 2.0 - 2.0 * sum[0] / 3.0;  // d + g
  const double d = 0.5 * (s + (sum[3] - sum[5]) / 2.0), g = s - d;
  const double hxx = 2.0 * d, hyy = 2.0 * g, det = hxx * hyy - e * e;
  if (hxx < 0.0 && det > 0.0) {
    const double ox = (-b * hyy + c * e) / det, oy = (-c * hxx + b * e) / det;
    if (std::abs(ox) <= 1.0 && std::abs(oy) <= 1.0) return {ox, oy};
  }
  auto parabola = [](double minus, double centre, double plus) {
    const double curvature = minus - 2.0 * centre + plus;
    return curvature < 0.0 ? std::clamp(0.5 * (minus - plus) / curvature, -0.5, 0.5) : 0.0;
  };
  return {parabola(score.at<float>(row, col - 1), score.at<float>(row, col),
                   score.at<float>(row, col + 1)),
          parabola(score.at<float>(row - 1, col), score.at<float>(row, col),
                   score.at<float>(row + 1, col))};
}

struct Peak {
  float value = -2.0f;
  int x = 0, y = 0;  // position in the second photograph, OpenCV pixel centres
  cv::Point2d offset;
  bool localPeak = false;
};

// The correlation over the band positions near the piece a..c of the segment from..to: the
// best of them into `best` when higher, every local peak among them into `peaks`.
void SearchPiece(const RasterImage& b, const cv::Mat& templ, int radius, const cv::Point2d& a,
                 const cv::Point2d& c, const cv::Point2d& from, const cv::Point2d& to,
                 double halfWidth, Peak& best, std::vector<Peak>& peaks) {
  // Candidate centres one beyond the band on every side, so that a peak on its edge still has
  // neighbours for the fit.
  const double reach = halfWidth + 1.0;
  const int x0 = std::max(static_cast<int>(std::floor(std::min(a.x, c.x) - reach)), radius);
  const int y0 = std::max(static_cast<int>(std::floor(std::min(a.y, c.y) - reach)), radius);
  const int x1 =
      std::min(static_cast<int>(std::ceil(std::max(a.x, c.x) + reach)), b.width() - 1 - radius);
  const int y1 =
      std::min(static_cast<int>(std::ceil(std::max(a.y, c.y) + reach)), b.height() - 1 - radius);
  if (x1 - x0 < 2 || y1 - y0 < 2) return;

  const cv::Mat region = GrayRegion(
      b, cv::Rect(x0 - radius, y0 - radius, x1 - x0 + 2 * radius + 1, y1 - y0 + 2 * radius + 1));
  cv::Mat score;
  cv::matchTemplate(region, templ, score, cv::TM_CCOEFF_NORMED);
  // Flat parts of the second photograph give no defined correlation.
  cv::patchNaNs(score, -1.0);
  score = cv::min(cv::max(score, -1.0), 1.0);

  auto isLocalPeak = [&](int col, int row) {
    const float v = score.at<float>(row, col);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx != 0 || dy != 0) && score.at<float>(row + dy, col + dx) > v) return false;
      }
    }
    return true;
  };
  for (int row = 1; row < score.rows - 1; ++row) {
    for (int col = 1; col < score.cols - 1; ++col) {
      if (DistanceToSegment(x0 + col, y0 + row, from, to) > halfWidth + 0.5) continue;
      const float v = score.at<float>(row, col);
      const bool local = isLocalPeak(col, row);
      if (local) peaks.push_back({v, x0 + col, y0 + row, {}, true});
      // Ties keep the first found, so that pieces overlapping the same place agree.
      if (v > best.value) best = {v, x0 + col, y0 + row, PeakOffset(score, col, row), local};
    }
  }
}

}  // namespace

PointMatch MatchPoint(const RasterImage& a, PixelPosition inA, const RasterImage& b,
                      const LocalAffine& aToB, const SearchBand& band,
                      const MatchSettings& settings) {
  PointMatch match;
  const double det = aToB.Determinant();
  if (!std::isfinite(det) || det <= 1e-4 || det > 1e4 || !(band.halfWidth >= 0.0)) return match;
  // Where the second photograph shows the point larger, a wider template keeps the first
  // photograph's texture in it.
  const double grow = std::clamp(std::sqrt(det), 1.0, 3.0);
  const int radius = static_cast<int>(std::lround(settings.templateRadius * grow));
  const cv::Mat templ = WarpedTemplate(a, {inA.x - 0.5, inA.y - 0.5}, aToB, radius);
  if (templ.empty()) return match;
  cv::Scalar mean, deviation;
  cv::meanStdDev(templ, mean, deviation);
  if (deviation[0] < kFlatTemplate) return match;

  const cv::Point2d from(band.from.x - 0.5, band.from.y - 0.5),
      to(band.to.x - 0.5, band.to.y - 0.5);
  if (!std::isfinite(from.x + from.y + to.x + to.y)) return match;
  // A long diagonal segment is searched piece by piece: the box round all of it could be most of
  // a large photograph.
  // Only the part of the segment near the photograph is searched, which also keeps every
  // position below in int.
  cv::Point2d near0 = from, near1 = to;
  const double margin = band.halfWidth + 1.0;
  if (!ClipSegment(near0.x, near0.y, near1.x, near1.y, -margin, -margin, b.width() + margin,
                   b.height() + margin)) {
    return match;
  }
  const double length = std::hypot(near1.x - near0.x, near1.y - near0.y);
  const int pieces = static_cast<int>(std::max(1.0, std::ceil(length / kPieceLength)));
  std::vector<Peak> peaks;
  Peak best;
  for (int k = 0; k < pieces; ++k) {
    const cv::Point2d a = near0 + (near1 - near0) * (static_cast<double>(k) / pieces);
    const cv::Point2d c = near0 + (near1 - near0) * (static_cast<double>(k + 1) / pieces);
    SearchPiece(b, templ, radius, a, c, from, to, band.halfWidth, best, peaks);
  }
  if (best.value < -1.5f) return match;
  float second = -1.0f;
  for (const Peak& peak : peaks) {
    if (peak.value > second && std::hypot(peak.x - best.x, peak.y - best.y) > kPeakExclusion) {
      second = peak.value;
    }
  }
  match.found = true;
  match.correlation = best.value;
  match.secondCorrelation = second;
  match.position = {best.x + best.offset.x + 0.5, best.y + best.offset.y + 0.5};
  // A best value on the band's edge that its outer neighbours exceed is no peak: the template
  // fits better outside, where the prediction said the point is not.
  match.accepted = best.value >= settings.minimumCorrelation &&
                   second < settings.secondPeakRatio * best.value && best.localPeak;
  return match;
}

}  // namespace korvanel

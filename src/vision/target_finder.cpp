#include "vision/target_finder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "image/raster_image.h"
#include "vision/marker_detector.h"

namespace korvanel {
namespace {

double Distance(const cv::Point2f& a, const cv::Point2f& b) {
  return std::hypot(double{a.x} - b.x, double{a.y} - b.y);
}

double Cross(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& c) {
  return (double{b.x} - a.x) * (double{c.y} - b.y) - (double{b.y} - a.y) * (double{c.x} - b.x);
}

// Strictly convex, all four turns the same way: a decoded quadrilateral that folds over itself
// or has three corners in a row is not the image of a square.
bool Convex(const std::array<cv::Point2f, 4>& q) {
  int positive = 0, negative = 0;
  for (int k = 0; k < 4; ++k) {
    const double turn = Cross(q[k], q[(k + 1) % 4], q[(k + 2) % 4]);
    positive += turn > 0.0;
    negative += turn < 0.0;
  }
  return positive == 4 || negative == 4;
}

// Grey level at (x, y) in OpenCV's convention, bilinear; the caller keeps (x, y) inside.
double Sample(const cv::Mat& grey, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const std::uint8_t* row0 = grey.ptr<std::uint8_t>(y0);
  const std::uint8_t* row1 = grey.ptr<std::uint8_t>(y0 + 1);
  return (1 - fy) * ((1 - fx) * row0[x0] + fx * row0[x0 + 1]) +
         fy * ((1 - fx) * row1[x0] + fx * row1[x0 + 1]);
}

struct Line {
  cv::Point2d at, direction;  // direction of unit length
};

// The outer edge of the marker's black border along one side, from where the grey level crosses
// halfway between the border's black and the margin's white across it, fitted as a straight
// line. Across the side the search reaches `reach` pixels both ways: within the border cell and
// the white margin. nullopt when too little of the side shows such an edge.
std::optional<Line> EdgeLine(const cv::Mat& grey, const cv::Point2f& a, const cv::Point2f& b,
                             const cv::Point2d& inward, double reach) {
  const cv::Point2d from(a.x, a.y), along = cv::Point2d(b.x, b.y) - from;
  const double length = std::hypot(along.x, along.y);
  const cv::Point2d unit = along / length;
  // The outward normal.
  cv::Point2d normal(unit.y, -unit.x);
  if (normal.dot(inward) > 0.0) normal = -normal;
  constexpr double kStep = 0.25;
  const int steps = static_cast<int>(std::ceil(2.0 * reach / kStep));
  std::vector<cv::Point2d> edge;
  const int samples = std::max(5, static_cast<int>(length * 2.0));
  int tried = 0;
  for (int k = 0; k < samples; ++k) {
    const double t = 0.08 + 0.84 * k / (samples - 1);
    const cv::Point2d base = from + along * t - normal * reach;
    const cv::Point2d last = base + normal * (steps * kStep);
    if (std::min(base.x, last.x) < 0 || std::min(base.y, last.y) < 0 ||
        std::max(base.x, last.x) >= grey.cols - 1 || std::max(base.y, last.y) >= grey.rows - 1)
      continue;
    ++tried;
    std::vector<double> profile(steps + 1);
    for (int s = 0; s <= steps; ++s) {
      const cv::Point2d p = base + normal * (s * kStep);
      profile[s] = Sample(grey, p.x, p.y);
    }
    const double black = (profile[0] + profile[1]) / 2.0;
    const double white = (profile[steps] + profile[steps - 1]) / 2.0;
    if (white - black < 20.0) continue;
    const double middle = (black + white) / 2.0;
    // The crossing nearest the middle of the profile, where the edge was expected.
    double best = -1.0;
    for (int s = 0; s < steps; ++s) {
      if ((profile[s] - middle) * (profile[s + 1] - middle) > 0.0 || profile[s + 1] == profile[s])
        continue;
      const double at = (s + (middle - profile[s]) / (profile[s + 1] - profile[s])) * kStep;
      if (best < 0.0 || std::abs(at - reach) < std::abs(best - reach)) best = at;
    }
    if (best >= 0.0) edge.push_back(base + normal * best);
  }
  if (tried == 0 || edge.size() < 4 || edge.size() * 4 < static_cast<std::size_t>(tried) * 3)
    return std::nullopt;
  cv::Vec4f fitted;
  std::vector<cv::Point2f> points(edge.begin(), edge.end());
  cv::fitLine(points, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
  return Line{{fitted[2], fitted[3]}, {fitted[0], fitted[1]}};
}

std::optional<cv::Point2d> Crossing(const Line& p, const Line& q) {
  const double denominator = p.direction.x * q.direction.y - p.direction.y * q.direction.x;
  if (std::abs(denominator) < 1e-6) return std::nullopt;
  const cv::Point2d d = q.at - p.at;
  const double t = (d.x * q.direction.y - d.y * q.direction.x) / denominator;
  return p.at + p.direction * t;
}

// One pass of RefinedCorners from the corners q.
std::optional<std::array<cv::Point2d, 4>> FittedCorners(const cv::Mat& grey,
                                                        const std::array<cv::Point2f, 4>& q,
                                                        int cells) {
  cv::Point2d middle(0, 0);
  for (const cv::Point2f& c : q) middle += cv::Point2d(c.x, c.y) / 4.0;
  std::array<Line, 4> edges;
  for (int k = 0; k < 4; ++k) {
    const cv::Point2f& a = q[k];
    const cv::Point2f& b = q[(k + 1) % 4];
    // The border's width across this side: the marker's extent across it (the other two
    // corners' distances from it) over the cells.
    const cv::Point2d side = cv::Point2d(b.x - a.x, b.y - a.y) / Distance(a, b);
    const auto away = [&](const cv::Point2f& c) {
      return std::abs((c.x - a.x) * side.y - (c.y - a.y) * side.x);
    };
    const double across = std::min(away(q[(k + 2) % 4]), away(q[(k + 3) % 4])) / cells;
    const double reach = std::clamp(0.6 * across, 1.5, 8.0);
    const cv::Point2d inward = middle - cv::Point2d((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
    const std::optional<Line> edge = EdgeLine(grey, a, b, inward, reach);
    if (!edge) return std::nullopt;
    edges[k] = *edge;
  }
  std::array<cv::Point2d, 4> corners;
  for (int k = 0; k < 4; ++k) {
    // Corner k lies where side k - 1 (into it) meets side k (out of it).
    const std::optional<cv::Point2d> c = Crossing(edges[(k + 3) % 4], edges[k]);
    if (!c) return std::nullopt;
    corners[k] = *c;
  }
  return corners;
}

std::array<cv::Point2f, 4> Single(const std::array<cv::Point2d, 4>& corners) {
  std::array<cv::Point2f, 4> out;
  for (int k = 0; k < 4; ++k)
    out[k] = cv::Point2f(static_cast<float>(corners[k].x), static_cast<float>(corners[k].y));
  return out;
}

// The corners as the crossings of the four fitted edges, which uses every pixel of the sides
// and holds at the acute corners of a steeply seen marker, where a corner detector's window
// takes in the other edges. A second pass searches again from the first's corners, nearer the
// edges than the detector's. nullopt when an edge is missing, the corners moved further than the
// detector could have been wrong, or they make no convex quadrilateral: no square's border was
// there.
std::optional<std::array<cv::Point2d, 4>> RefinedCorners(const cv::Mat& grey,
                                                         const std::array<cv::Point2f, 4>& q,
                                                         int cells, double longest) {
  std::optional<std::array<cv::Point2d, 4>> corners = FittedCorners(grey, q, cells);
  if (corners) corners = FittedCorners(grey, Single(*corners), cells);
  if (!corners || !Convex(Single(*corners))) return std::nullopt;
  for (int k = 0; k < 4; ++k) {
    if (std::hypot((*corners)[k].x - q[k].x, (*corners)[k].y - q[k].y) >
        std::max(3.0, 0.15 * longest))
      return std::nullopt;
  }
  return corners;
}

// Where the diagonals 0-2 and 1-3 cross.
TargetPosition DiagonalsCrossing(const std::array<TargetPosition, 4>& c) {
  const double ux = c[2].x - c[0].x, uy = c[2].y - c[0].y;
  const double vx = c[3].x - c[1].x, vy = c[3].y - c[1].y;
  const double denominator = ux * vy - uy * vx;
  const double t = ((c[1].x - c[0].x) * vy - (c[1].y - c[0].y) * vx) / denominator;
  return {c[0].x + t * ux, c[0].y + t * uy};
}

}  // namespace

TargetFindings FindTargets(const GreyPicture& picture, const TargetSearch& search) {
  TargetFindings findings;
  if (picture.pixels == nullptr || picture.width < 8 || picture.height < 8) return findings;
  const cv::Mat grey(picture.height, picture.width, CV_8UC1,
                     const_cast<std::uint8_t*>(picture.pixels),
                     static_cast<std::size_t>(picture.stride));
  const double minSide = std::max(search.minSidePx, 4.0);
  const int larger = std::max(picture.width, picture.height);
  // A marker whose longest side is minSide has a perimeter of at least twice that, however
  // steeply it is seen.
  const double perimeterRate = std::min(2.0 * minSide / larger, 4.0);
  const marker_detector::Detection detection =
      marker_detector::Detect(grey, search.dictionary.opencvId, perimeterRate);
  findings.rejected = detection.rejected;

  std::map<int, int> seen;
  for (const marker_detector::Quad& quad : detection.markers) ++seen[quad.id];
  for (const marker_detector::Quad& quad : detection.markers) {
    double longest = 0.0;
    for (int k = 0; k < 4; ++k)
      longest = std::max(longest, Distance(quad.corners[k], quad.corners[(k + 1) % 4]));
    // An id seen twice cannot give one point number two places.
    if (seen[quad.id] > 1 || longest < minSide || !Convex(quad.corners)) {
      ++findings.rejected;
      continue;
    }
    const std::optional<std::array<cv::Point2d, 4>> corners =
        RefinedCorners(grey, quad.corners, search.dictionary.Cells(), longest);
    if (!corners) {
      ++findings.rejected;
      continue;
    }
    FoundTarget target;
    target.id = quad.id;
    for (int k = 0; k < 4; ++k) {
      // OpenCV puts pixel centres at integers; ours are at halves.
      target.corners[k] = {(*corners)[k].x + 0.5, (*corners)[k].y + 0.5};
    }
    target.centre = DiagonalsCrossing(target.corners);
    findings.targets.push_back(target);
  }
  std::sort(findings.targets.begin(), findings.targets.end(),
            [](const FoundTarget& a, const FoundTarget& b) { return a.id < b.id; });
  return findings;
}

TargetFindings FindTargets(const RasterImage& photograph, const TargetSearch& search) {
  const int width = photograph.width(), height = photograph.height();
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* bgr = photograph.PixelAt(0, y);
    std::uint8_t* out = grey.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, bgr += 3) {
      out[x] = static_cast<std::uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
    }
  }
  return FindTargets(GreyPicture{grey.data(), width, height, width}, search);
}

}  // namespace korvanel

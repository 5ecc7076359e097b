// A small renderer of coded targets for tests: markers on white cards, each seen by a pinhole
// camera under a known tilt, drawn supersampled and box-filtered, then blurred and noised, with
// the true corners and centre of every marker in the project's pixel convention (pixel (i, j)
// spans [i, i + 1) x [j, j + 1)).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/target_dictionary.h"

namespace korvanel::test {

struct MarkerPose {
  int id = 0;
  double centreX = 0.0, centreY = 0.0;  // where the marker's centre is seen, pixels
  double sidePx = 60.0;                 // its side as seen square-on at that distance
  double tiltDegrees = 0.0;             // angle between the marker's normal and the view ray
  double tiltAxisDegrees = 0.0;         // direction, in the picture, of the axis it tilts about
  double spinDegrees = 0.0;             // its turn within its own plane
};

struct MarkerTruth {
  int id = 0;
  std::array<cv::Point2d, 4> corners;  // the marker's top-left corner first, clockwise
  cv::Point2d centre;
};

struct MarkerPicture {
  cv::Mat grey;  // CV_8UC1
  std::vector<MarkerTruth> truth;
};

struct SceneLook {
  double blurSigma = 0.0;   // Gaussian blur after sampling, pixels
  double noiseSigma = 0.0;  // grey levels
  int background = 110;
  unsigned seed = 1;
  // Samples per pixel and axis; a large picture for a benchmark takes 1.
  int supersample = 4;
};

// The homography from marker cells (0 .. cells along each side) to pixels.
inline cv::Matx33d MarkerHomography(const MarkerPose& pose, int cells, double focal, double cx,
                                    double cy) {
  const double degree = CV_PI / 180.0;
  auto rz = [](double a) {
    return cv::Matx33d(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
  };
  const double t = pose.tiltDegrees * degree;
  const cv::Matx33d rx(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t));
  const double axis = pose.tiltAxisDegrees * degree;
  // The tilt about the view ray through the centre: the camera looks along +z, x right, y down.
  const cv::Matx33d r = rz(axis) * rx * rz(-axis) * rz(pose.spinDegrees * degree);
  const double depth = 1000.0;
  const cv::Vec3d ray((pose.centreX - cx) / focal, (pose.centreY - cy) / focal, 1.0);
  const cv::Vec3d centre = ray * depth;
  // The marker's turn towards the camera is about the centre's ray, so its side there is sidePx.
  const double unit = pose.sidePx * depth / focal / cells;
  const cv::Vec3d c1(r(0, 0), r(1, 0), r(2, 0)), c2(r(0, 1), r(1, 1), r(2, 1));
  const cv::Vec3d origin = centre - (c1 + c2) * (unit * cells / 2.0);
  const cv::Matx33d k(focal, 0, cx, 0, focal, cy, 0, 0, 1);
  const cv::Matx33d rt(c1[0] * unit, c2[0] * unit, origin[0], c1[1] * unit, c2[1] * unit, origin[1],
                       c1[2] * unit, c2[2] * unit, origin[2]);
  return k * rt;
}

inline cv::Point2d Apply(const cv::Matx33d& h, double u, double v) {
  const cv::Vec3d p = h * cv::Vec3d(u, v, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

inline cv::Matx33d Translation(double dx, double dy) {
  return cv::Matx33d(1, 0, dx, 0, 1, dy, 0, 0, 1);
}

// A marker and where its cells (0 .. cells along each side) lie in the picture.
struct PlacedMarker {
  int id = 0;
  cv::Matx33d cellsToPixels;
};

// The markers drawn in the order given (a later one covers an earlier one) into a width x height
// picture.
inline MarkerPicture RenderPlacedMarkers(const TargetDictionary& dictionary,
                                         const std::vector<PlacedMarker>& markers, int width,
                                         int height, const SceneLook& look = {}) {
  const int samples = std::max(look.supersample, 1);
  constexpr int kCellPixels = 32;  // of the drawn marker
  constexpr int kCardCells = 2;    // white card around the marker
  const int cells = dictionary.Cells();
  MarkerPicture picture;
  cv::Mat super(height * samples, width * samples, CV_8UC1, cv::Scalar(look.background));
  // A little structure in the background, so that a detector sees more than flat grey.
  cv::RNG shapes(look.seed + 1000);
  for (int k = 0; k < 40; ++k) {
    const cv::Point a(shapes.uniform(0, super.cols), shapes.uniform(0, super.rows));
    const cv::Point b = a + cv::Point(shapes.uniform(-400, 400), shapes.uniform(-400, 400));
    cv::line(super, a, b, cv::Scalar(shapes.uniform(40, 200)), shapes.uniform(2, 24));
  }
  const int cardCells = kCardCells;
  for (const PlacedMarker& placed : markers) {
    const cv::Matx33d& cellsToPixels = placed.cellsToPixels;
    const std::vector<std::uint8_t> bits = MarkerCells(dictionary, placed.id);
    const int side = (cells + 2 * cardCells) * kCellPixels;
    cv::Mat card(side, side, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < cells; ++r) {
      for (int c = 0; c < cells; ++c) {
        if (bits[r * cells + c]) {
          card(cv::Rect((c + cardCells) * kCellPixels, (r + cardCells) * kCellPixels, kCellPixels,
                        kCellPixels))
              .setTo(0);
        }
      }
    }
    MarkerTruth truth;
    truth.id = placed.id;
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
      truth.corners[k] = Apply(cellsToPixels, uv[k][0] * cells, uv[k][1] * cells);
    truth.centre = Apply(cellsToPixels, cells / 2.0, cells / 2.0);
    picture.truth.push_back(truth);

    // Card pixels (corner convention) -> cells -> picture pixels -> supersampled pixels.
    const cv::Matx33d cardToCells(1.0 / kCellPixels, 0, -cardCells, 0, 1.0 / kCellPixels,
                                  -cardCells, 0, 0, 1);
    const cv::Matx33d toSuper =
        cv::Matx33d(samples, 0, 0, 0, samples, 0, 0, 0, 1) * cellsToPixels * cardToCells;
    std::vector<cv::Point2f> outline;
    for (int k = 0; k < 4; ++k) {
      const cv::Point2d p = Apply(toSuper, uv[k][0] * side, uv[k][1] * side);
      outline.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    const cv::Rect box = cv::boundingRect(outline) & cv::Rect(0, 0, super.cols, super.rows);
    if (box.empty()) continue;
    // OpenCV's pixel centres are at integers: shift by half a pixel on both sides.
    const cv::Matx33d opencv =
        Translation(-0.5 - box.x, -0.5 - box.y) * toSuper * Translation(0.5, 0.5);
    cv::Mat roi = super(box);
    cv::warpPerspective(card, roi, cv::Mat(opencv), roi.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
  }
  if (samples == 1) {
    picture.grey = super;
  } else {
    cv::resize(super, picture.grey, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  }
  if (look.blurSigma > 0.0)
    cv::GaussianBlur(picture.grey, picture.grey, cv::Size(0, 0), look.blurSigma);
  if (look.noiseSigma > 0.0) {
    cv::Mat noise(picture.grey.size(), CV_16SC1);
    cv::RNG rng(look.seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, look.noiseSigma);
    cv::Mat sum;
    picture.grey.convertTo(sum, CV_16SC1);
    sum += noise;
    sum.convertTo(picture.grey, CV_8UC1);
  }
  return picture;
}

// Markers of `dictionary` in a width x height picture taken with focal length `focal` pixels.
inline MarkerPicture RenderMarkers(const TargetDictionary& dictionary,
                                   const std::vector<MarkerPose>& poses, int width, int height,
                                   const SceneLook& look = {}, double focal = 0.0) {
  if (focal <= 0.0) focal = 1.2 * std::max(width, height);
  std::vector<PlacedMarker> placed;
  for (const MarkerPose& pose : poses) {
    placed.push_back(
        {pose.id, MarkerHomography(pose, dictionary.Cells(), focal, width / 2.0, height / 2.0)});
  }
  return RenderPlacedMarkers(dictionary, placed, width, height, look);
}

// A corner of a room: 24 markers of 10 cm, 8 on the floor and 8 on each of the two walls,
// photographed from 8 places around the corner at 1200 x 900 with a focal length of 1400 px.
inline constexpr int kTargetFieldWidth = 1200, kTargetFieldHeight = 900;
inline constexpr double kTargetFieldFocal = 1400.0;

struct WorldMarker {
  int id;
  cv::Vec3d origin, u, v;  // the cell (0, 0) corner, and one cell along the marker's axes
};

inline std::vector<WorldMarker> TargetField(int cells) {
  const double cell = 0.1 / cells;
  std::vector<WorldMarker> field;
  // Each plane's axes seen from inside the corner, unmirrored: u x v points away from it.
  const cv::Vec3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  for (int k = 0; k < 8; ++k) {
    const double a = 0.25 + 0.22 * (k % 4), b = 0.25 + 0.3 * (k / 4);
    const auto put = [&](const cv::Vec3d& centre, const cv::Vec3d& u, const cv::Vec3d& v) {
      field.push_back({static_cast<int>(field.size()), centre - (u + v) * (cell * cells / 2.0),
                       u * cell, v * cell});
    };
    put(cv::Vec3d(a, b, 0), x, -y);          // floor
    put(cv::Vec3d(0, a, b), y, -z);          // wall x = 0
    put(cv::Vec3d(a, 0, b + 0.05), -x, -z);  // wall y = 0
  }
  return field;
}

// The projection matrix of a camera at `from` looking at the corner's middle, z up.
inline cv::Matx34d TargetFieldCamera(const cv::Vec3d& from) {
  const cv::Vec3d forward = cv::normalize(cv::Vec3d(0.4, 0.4, 0.3) - from);
  const cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d down = forward.cross(right);
  const cv::Matx33d r(right[0], right[1], right[2], down[0], down[1], down[2], forward[0],
                      forward[1], forward[2]);
  const cv::Vec3d t = -(r * from);
  const cv::Matx33d k(kTargetFieldFocal, 0, kTargetFieldWidth / 2.0, 0, kTargetFieldFocal,
                      kTargetFieldHeight / 2.0, 0, 0, 1);
  const cv::Matx33d kr = k * r;
  const cv::Vec3d kt = k * t;
  return cv::Matx34d(kr(0, 0), kr(0, 1), kr(0, 2), kt[0], kr(1, 0), kr(1, 1), kr(1, 2), kt[1],
                     kr(2, 0), kr(2, 1), kr(2, 2), kt[2]);
}

// The field's 8 photographs, blurred and noised a little.
inline std::vector<cv::Mat> TargetFieldPictures(const TargetDictionary& dictionary) {
  std::vector<cv::Mat> pictures;
  const std::vector<WorldMarker> field = TargetField(dictionary.Cells());
  for (int i = 0; i < 8; ++i) {
    const double azimuth = (22.0 + 6.5 * i) * CV_PI / 180.0;
    const double elevation = (28.0 + 4.0 * (i % 3)) * CV_PI / 180.0;
    const double distance = 2.2 + 0.1 * (i % 2);
    const cv::Vec3d from =
        cv::Vec3d(0.4, 0.4, 0.3) + distance * cv::Vec3d(std::cos(elevation) * std::cos(azimuth),
                                                        std::cos(elevation) * std::sin(azimuth),
                                                        std::sin(elevation));
    const cv::Matx34d p = TargetFieldCamera(from);
    std::vector<PlacedMarker> placed;
    for (const WorldMarker& m : field) {
      const cv::Matx31d o = p * cv::Matx41d(m.origin[0], m.origin[1], m.origin[2], 1.0);
      const cv::Matx31d u = p * cv::Matx41d(m.u[0], m.u[1], m.u[2], 0.0);
      const cv::Matx31d v = p * cv::Matx41d(m.v[0], m.v[1], m.v[2], 0.0);
      placed.push_back({m.id, cv::Matx33d(u(0), v(0), o(0), u(1), v(1), o(1), u(2), v(2), o(2))});
    }
    pictures.push_back(
        RenderPlacedMarkers(
            dictionary, placed, kTargetFieldWidth, kTargetFieldHeight,
            SceneLook{.blurSigma = 0.7, .noiseSigma = 2.0, .seed = static_cast<unsigned>(i + 1)})
            .grey);
  }
  return pictures;
}

}  // namespace korvanel::test

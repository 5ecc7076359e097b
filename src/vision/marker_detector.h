// The one place that calls OpenCV's marker detector, whose interface changed with OpenCV 4.7 (the
// contrib aruco functions became cv::aruco::ArucoDetector in objdetect). Internal to the vision
// layer: it speaks OpenCV's types and OpenCV's pixel convention (pixel centres at integers).
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace korvanel::marker_detector {

struct Quad {
  int id = 0;
  std::array<cv::Point2f, 4> corners;  // as decoded: the marker's top-left corner first
};

struct Detection {
  std::vector<Quad> markers;
  int rejected = 0;  // candidate quadrilaterals that did not decode
};

// The markers of dictionary `opencvId` in `grey` (CV_8UC1) whose perimeter is at least
// minPerimeterRate times the picture's larger side. Corners are left unrefined.
Detection Detect(const cv::Mat& grey, int opencvId, double minPerimeterRate);

// Marker `id` drawn one pixel per cell, black border included (CV_8UC1, 0 black, 255 white).
cv::Mat CellImage(int opencvId, int id);

// The bits along a side and the number of markers of dictionary `opencvId`.
void DictionarySize(int opencvId, int& bits, int& markerCount);

}  // namespace korvanel::marker_detector

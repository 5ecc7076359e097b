/*
 * Finds the square markers of a predefined OpenCV dictionary in a grey picture, and gives a
 * dictionary's cell pictures and size, through either of two OpenCV interfaces. The version test
 * picks the header and sets a 0 or 1 switch that the later conditional blocks follow. Predefined
 * and Use hide that one interface hands out a dictionary by value and the other through a cv::Ptr.
 * Each call looks its dictionary up again, so nothing is kept between calls.
 */
#include "vision/marker_detector.h"

#include <opencv2/core/version.hpp>

#if CV_VERSION_MAJOR > 4 || (CV_VERSION_MAJOR == 4 && CV_VERSION_MINOR >= 7)
#define KORVANEL_ARUCO_DETECTOR 1
#include <opencv2/objdetect/aruco_detector.hpp>
#else
#define KORVANEL_ARUCO_DETECTOR 0
#include <opencv2/aruco.hpp>
#endif

namespace korvanel::marker_detector {
namespace {

#if KORVANEL_ARUCO_DETECTOR
using Dictionary = cv::aruco::Dictionary;
Dictionary Predefined(int opencvId) {
  return cv::aruco::getPredefinedDictionary(opencvId);
}
const Dictionary& Use(const Dictionary& dictionary) {
  return dictionary;
}
#else
using Dictionary = cv::Ptr<cv::aruco::Dictionary>;
Dictionary Predefined(int opencvId) {
  return cv::aruco::getPredefinedDictionary(opencvId);
}
const cv::aruco::Dictionary& Use(const Dictionary& dictionary) {
  return *dictionary;
}
#endif

// Both branches of Detect set their parameters here, so the two interfaces search with the same
// settings.
template <class Parameters>
void Configure(Parameters& parameters, double minPerimeterRate) {
  parameters.minMarkerPerimeterRate = minPerimeterRate;
  // The caller refines the corners itself, with a window that suits each marker's size; the
  // AprilTag refinement is slow and finds quadrilaterals in texture.
  parameters.cornerRefinementMethod = cv::aruco::CORNER_REFINE_NONE;
}

}  // namespace

Detection Detect(const cv::Mat& grey, int opencvId, double minPerimeterRate) {
  const Dictionary dictionary = Predefined(opencvId);
  std::vector<std::vector<cv::Point2f>> corners, rejected;
  std::vector<int> ids;
#if KORVANEL_ARUCO_DETECTOR
  cv::aruco::DetectorParameters parameters;
  Configure(parameters, minPerimeterRate);
  const cv::aruco::ArucoDetector detector(dictionary, parameters);
  detector.detectMarkers(grey, corners, ids, rejected);
#else
  const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  Configure(*parameters, minPerimeterRate);
  cv::aruco::detectMarkers(grey, dictionary, corners, ids, parameters, rejected);
#endif
  Detection detection;
  detection.rejected = static_cast<int>(rejected.size());
  // The lists run in parallel: corners[k] holds the four corners of the marker ids[k].
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Quad quad;
    quad.id = ids[k];
    for (int c = 0; c < 4; ++c) quad.corners[c] = corners[k][c];
    detection.markers.push_back(quad);
  }
  return detection;
}

cv::Mat CellImage(int opencvId, int id) {
  const Dictionary dictionary = Predefined(opencvId);
  // One border cell on each side: a dictionary of 4 x 4 bits gives a 6 x 6 picture.
  const int side = Use(dictionary).markerSize + 2;
  cv::Mat cells;
#if KORVANEL_ARUCO_DETECTOR
  Use(dictionary).generateImageMarker(id, side, cells, 1);
#else
  Use(dictionary).drawMarker(id, side, cells, 1);
#endif
  return cells;
}

void DictionarySize(int opencvId, int& bits, int& markerCount) {
  const Dictionary dictionary = Predefined(opencvId);
  bits = Use(dictionary).markerSize;
  // bytesList keeps one row for each marker.
  markerCount = Use(dictionary).bytesList.rows;
}

}  // namespace korvanel::marker_detector

/*
 * Turns a marker family's name into its OpenCV id and sizes, and a marker id into black and white
 * cells. Lookup, the default and the list of names all read one table, whose index is the id, so
 * reordering it would select other markers. The sizes and the marker picture come from
 * marker_detector.
 */
#include "vision/target_dictionary.h"

#include <array>
#include <cctype>

#include "vision/marker_detector.h"

namespace korvanel {
namespace {

// In the order of OpenCV's enumeration: a name's position is its OpenCV id.
constexpr std::array<const char*, 21> kNames = {
    "4X4_50",        "4X4_100",        "4X4_250",       "4X4_1000",      "5X5_50",
    "5X5_100",       "5X5_250",        "5X5_1000",      "6X6_50",        "6X6_100",
    "6X6_250",       "6X6_1000",       "7X7_50",        "7X7_100",       "7X7_250",
    "7X7_1000",      "ARUCO_ORIGINAL", "APRILTAG_16H5", "APRILTAG_25H9", "APRILTAG_36H10",
    "APRILTAG_36H11"};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // std::toupper is undefined for negative values, which a plain char may hold, hence the casts.
    if (std::toupper(static_cast<unsigned char>(a[k])) !=
        std::toupper(static_cast<unsigned char>(b[k])))
      return false;
  }
  return true;
}

// Indexes kNames unchecked, so `opencvId` must be 0 to 20.
TargetDictionary Make(int opencvId) {
  TargetDictionary dictionary;
  dictionary.name = kNames[opencvId];
  dictionary.opencvId = opencvId;
  marker_detector::DictionarySize(opencvId, dictionary.bits, dictionary.markerCount);
  return dictionary;
}

}  // namespace

std::optional<TargetDictionary> FindTargetDictionary(std::string_view name) {
  // "dict_5x5_50" becomes "5x5_50", which matches index 4; a bare "DICT_" keeps its prefix and
  // matches nothing.
  if (name.size() > 5 && SameIgnoringCase(name.substr(0, 5), "DICT_")) name.remove_prefix(5);
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    if (SameIgnoringCase(name, kNames[k])) return Make(static_cast<int>(k));
  }
  return std::nullopt;
}

TargetDictionary DefaultTargetDictionary() {
  return Make(0);
}

std::vector<std::string> TargetDictionaryNames() {
  return {kNames.begin(), kNames.end()};
}

std::vector<std::uint8_t> MarkerCells(const TargetDictionary& dictionary, int id) {
  // Ids outside the dictionary stop here, before a picture is requested.
  if (id < 0 || id >= dictionary.markerCount) return {};
  const cv::Mat image = marker_detector::CellImage(dictionary.opencvId, id);
  std::vector<std::uint8_t> cells;
  cells.reserve(static_cast<std::size_t>(image.rows) * image.cols);
  for (int r = 0; r < image.rows; ++r) {
    // The comparison yields 1 for dark pixels and 0 for light, one pixel per cell.
    for (int c = 0; c < image.cols; ++c) cells.push_back(image.at<std::uint8_t>(r, c) < 128);
  }
  return cells;
}

}  // namespace korvanel

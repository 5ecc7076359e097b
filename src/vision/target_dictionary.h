// The families of square fiducial markers a target sheet is printed from and a photograph is
// searched for: OpenCV's predefined dictionaries, named as OpenCV names them without "DICT_"
// ("4X4_50", "ARUCO_ORIGINAL", "APRILTAG_36H11").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

struct TargetDictionary {
  std::string name;     // upper case, without "DICT_"
  int opencvId = 0;     // OpenCV's PREDEFINED_DICTIONARY_NAME
  int bits = 0;         // data cells along a side
  int markerCount = 0;  // ids 0 .. markerCount - 1
  // Cells along a side of the printed square: the data cells and a black border cell each side.
  int Cells() const { return bits + 2; }
};

// The dictionary of that name, in any case, with or without "DICT_"; nullopt for none.
std::optional<TargetDictionary> FindTargetDictionary(std::string_view name);
// The dictionary a search and a sheet use when none is named.
TargetDictionary DefaultTargetDictionary();
// Every name FindTargetDictionary takes (without the prefix), for a usage message.
std::vector<std::string> TargetDictionaryNames();

// The cells of marker `id` (0 .. markerCount - 1), row by row from the top, Cells() x Cells(),
// 1 for black; empty for an id out of range.
std::vector<std::uint8_t> MarkerCells(const TargetDictionary& dictionary, int id);

}  // namespace korvanel

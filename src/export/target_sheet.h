// A sheet of coded targets to print: markers of one dictionary at a stated printed size, each on
// a card with its point number, crop marks to cut the cards apart, and a scale bar of two markers
// at a printed distance written beside them. The layout only, in millimetres from the top-left
// corner of an A4 page; a painter draws it (the batch tool's PDF writer, the application's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vision/target_dictionary.h"

namespace korvanel {

struct TargetSheetRequest {
  TargetDictionary dictionary = DefaultTargetDictionary();
  int firstId = 0, lastId = 0;  // inclusive
  double sizeMm = 30.0;         // the black square's side
  int firstPoint = 1;           // marker id k is point firstPoint + k
};

struct SheetMarker {
  int id = 0;
  int point = 0;
  double x = 0.0, y = 0.0;  // the black square's top-left corner
  double sizeMm = 0.0;
  int cellsPerSide = 0;
  std::vector<std::uint8_t> cells;  // MarkerCells: row by row, 1 for black
};

struct SheetLine {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  double widthMm = 0.2;
};

struct SheetText {
  double x = 0.0, y = 0.0;  // the baseline's start
  double heightMm = 3.0;    // of the capitals
  std::string text;
};

struct SheetPage {
  std::vector<SheetMarker> markers;
  std::vector<SheetLine> lines;
  std::vector<SheetText> texts;
};

struct TargetSheet {
  static constexpr double kPageWidthMm = 210.0, kPageHeightMm = 297.0;
  std::vector<SheetPage> pages;
  // The scale bar, on the first page: the centres of these two points lie this far apart.
  // scaleDistanceMm is 0 when the sheet has a single marker, and no scale bar.
  int scalePointA = 0, scalePointB = 0;
  double scaleDistanceMm = 0.0;
};

// The sheet, or nullopt with why not in `why` (ids outside the dictionary, a size that does not
// fit the page, point numbers beyond the last).
std::optional<TargetSheet> LayOutTargetSheet(const TargetSheetRequest& request, std::string& why);

}  // namespace korvanel

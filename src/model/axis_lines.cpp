// The rule every front end sets an axis line by.
#include <string>
#include <utility>

#include "model/korvanel_doc.h"

namespace korvanel {

std::string CKorvanelDoc::SetAxisLine(char axis, int line) {
  // One line cannot give two directions: the frame would have no second axis.
  const std::pair<char, int> axes[] = {{'X', xAxisLine}, {'Y', yAxisLine}, {'Z', zAxisLine}};
  for (const auto& [other, taken] : axes) {
    if (other != axis && line >= 1 && taken == line) {
      return "Line " + std::to_string(line) + " is already the " + std::string(1, other) + " axis.";
    }
  }
  if (axis == 'X') {
    SetXAxisLine(line);
  } else if (axis == 'Y') {
    SetYAxisLine(line);
  } else if (axis == 'Z') {
    SetZAxisLine(line);
  }
  return {};
}

}  // namespace korvanel

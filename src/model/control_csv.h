// Control and check points as CSV, one per row under the header
//
//   point,X,Y,Z,sigma_xy,sigma_z,role
//
// X, Y, Z in millimetres; an empty X and Y make a height point, an empty Z a plan point; empty
// sigmas take the defaults (5 mm, 10 mm), 0 means exact; role "control" (or empty) or "check".
// The reader is as strict as the marks import: every bad row is named with its line number and
// why, and a file with any bad row gives no point at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/control_points.h"

namespace korvanel {

struct ControlCsv {
  std::vector<ControlPoint> points;  // in file order; empty whenever `errors` is not
  // "line 4: the point must be a number from 1 to 5000, not 'A'", in line order; a problem of
  // the whole file (it cannot be opened, is too large) without a line number.
  std::vector<std::string> errors;
};

ControlCsv ReadControlCsvText(std::string_view text);
// The file at `path`: a regular file of at most 16 MiB.
ControlCsv ReadControlCsvFile(const std::string& path);

// The points of `set` in the same form, with a header; what ReadControlCsvText reads back.
std::string ControlCsvText(const ControlSet& set);

}  // namespace korvanel

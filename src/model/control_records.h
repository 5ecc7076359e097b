// The project records of the control points, after FRAME (older readers skip them as unknown):
//
//   0 / CONTROLPOINT     200 point, 10 X, 20 Y, 30 Z (those given), 11 sigma XY, 31 sigma Z,
//                        70 role (0 control, 1 check), 71 use (1, or 0)
//   0 / CONTROLDISTANCE  200, 201 points, 40 length, 41 sigma, 70 role (0 scale, 1 check), 71 use
//   0 / CONTROLSYSTEM    1 the coordinate system's line
//   0 / CONTROLFRAME     40 scale, 10, 20, 30 centre, 90 control points, 91 sigma0 (px): the
//                        frame of a model adjusted to them (its world points and cameras are
//                        in it)
//
// Millimetres throughout, written in the shortest form that reads back to the same double, so
// surveyed coordinates are kept exactly (a "%g" would round 512345678.9 to 5.12346e+08).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/control_points.h"

namespace korvanel {

// One record as the project writer puts it out: its name, then its code / value pairs.
struct ProjectRecord {
  std::string name;
  std::vector<std::pair<int, std::string>> pairs;
};

std::vector<ProjectRecord> ControlRecords(const ControlSet& set,
                                          const std::optional<AdjustedFrame>& frame);

// Collects the pairs of one control record and stores it when the record ends.
class ControlRecordReader {
 public:
  // False for a record name that is not one of the control records.
  static bool Knows(std::string_view name);
  explicit ControlRecordReader(std::string_view name) : name_(name) {}
  void Pair(int code, std::string_view value);
  // A record without its point numbers, or with numbers out of range, stores nothing.
  void StoreInto(ControlSet& set, std::optional<AdjustedFrame>& frame) const;

 private:
  std::string name_;
  ControlPoint point_;
  ControlDistance distance_;
  AdjustedFrame frame_;
  std::string text_;
};

// The shortest text that reads back as `value`.
std::string ExactNumberText(double value);

}  // namespace korvanel

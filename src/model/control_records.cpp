/*
 * Turns a control set and its optional adjusted frame into project records, and rebuilds them from
 * the pairs read back. ControlRecords puts out points, distances, the system line and the frame in
 * that order. On reading, one ControlRecordReader serves one record: Pair collects the values in
 * whatever order they come, then StoreInto checks them and hands them to the set or the frame.
 * Both sides must agree on the codes, and a value left out on writing comes back as the field's
 * default.
 */
#include "model/control_records.h"

#include <charconv>
#include <cmath>

#include "framework/project_text.h"
#include "model/records.h"

namespace korvanel {
namespace {

// Leaves value alone when the text does not parse or gives an infinity or NaN, so a damaged pair
// does not overwrite the field's default, such as NOT_SET for a coordinate.
bool Number(std::string_view text, double& value) {
  double parsed = 0.0;
  if (!ParseDouble(text, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool ValidPoint(int point) {
  return point >= 1 && point <= MAX_POINT_NUMBER;
}

}  // namespace

std::string ExactNumberText(double value) {
  // The shortest form of a double takes at most 24 characters, so 64 are enough. std::to_chars
  // writes no terminator, which is why the end comes from result.ptr.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::vector<ProjectRecord> ControlRecords(const ControlSet& set,
                                          const std::optional<AdjustedFrame>& frame) {
  std::vector<ProjectRecord> records;
  for (const ControlPoint& p : set.points) {
    ProjectRecord& r = records.emplace_back(ProjectRecord{"CONTROLPOINT", {}});
    r.pairs.emplace_back(200, std::to_string(p.point));
    // A height control point gets only the 30 pair of these three, and on reading its x and y
    // simply stay NOT_SET.
    if (p.x != NOT_SET) r.pairs.emplace_back(10, ExactNumberText(p.x));
    if (p.y != NOT_SET) r.pairs.emplace_back(20, ExactNumberText(p.y));
    if (p.z != NOT_SET) r.pairs.emplace_back(30, ExactNumberText(p.z));
    r.pairs.emplace_back(11, ExactNumberText(p.sigmaXY));
    r.pairs.emplace_back(31, ExactNumberText(p.sigmaZ));
    r.pairs.emplace_back(70, p.check ? "1" : "0");
    r.pairs.emplace_back(71, p.use ? "1" : "0");
  }
  for (const ControlDistance& d : set.distances) {
    ProjectRecord& r = records.emplace_back(ProjectRecord{"CONTROLDISTANCE", {}});
    r.pairs.emplace_back(200, std::to_string(d.pointA));
    r.pairs.emplace_back(201, std::to_string(d.pointB));
    r.pairs.emplace_back(40, ExactNumberText(d.length));
    r.pairs.emplace_back(41, ExactNumberText(d.sigma));
    r.pairs.emplace_back(70, d.check ? "1" : "0");
    r.pairs.emplace_back(71, d.use ? "1" : "0");
  }
  if (!set.coordinateSystem.empty()) {
    // One line: a line end inside would end the value.
    std::string line = set.coordinateSystem;
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    records.push_back({"CONTROLSYSTEM", {{1, line}}});
  }
  if (frame) {
    records.push_back({"CONTROLFRAME",
                       {{40, ExactNumberText(frame->scale)},
                        {10, ExactNumberText(frame->cx)},
                        {20, ExactNumberText(frame->cy)},
                        {30, ExactNumberText(frame->cz)},
                        {90, std::to_string(frame->points)},
                        {91, ExactNumberText(frame->sigma0)}}});
  }
  return records;
}

bool ControlRecordReader::Knows(std::string_view name) {
  return name == "CONTROLPOINT" || name == "CONTROLDISTANCE" || name == "CONTROLSYSTEM" ||
         name == "CONTROLFRAME";
}

// The record name plays no part here: a code shared by several records goes into each candidate,
// and StoreInto picks by name. A 40 of 2500 sets both the distance's length and the frame's scale.
void ControlRecordReader::Pair(int code, std::string_view value) {
  int flag = 0;
  switch (code) {
    case 1:
      text_.assign(value);
      break;
    case 200:
      ParseInt(value, point_.point);
      ParseInt(value, distance_.pointA);
      break;
    case 201:
      ParseInt(value, distance_.pointB);
      break;
    case 10:
      Number(value, point_.x);
      Number(value, frame_.cx);
      break;
    case 20:
      Number(value, point_.y);
      Number(value, frame_.cy);
      break;
    case 30:
      Number(value, point_.z);
      Number(value, frame_.cz);
      break;
    case 90:
      ParseInt(value, frame_.points);
      break;
    case 91:
      Number(value, frame_.sigma0);
      break;
    case 11:
      Number(value, point_.sigmaXY);
      break;
    case 31:
      Number(value, point_.sigmaZ);
      break;
    case 40:
      Number(value, distance_.length);
      Number(value, frame_.scale);
      break;
    case 41:
      Number(value, distance_.sigma);
      break;
    case 70:
      // Only 1 makes a check point, so a role of 2 reads as control; for the use flag below,
      // anything but 0 means on.
      if (ParseInt(value, flag)) point_.check = distance_.check = flag == 1;
      break;
    case 71:
      if (ParseInt(value, flag)) point_.use = distance_.use = flag != 0;
      break;
    default:
      break;
  }
}

void ControlRecordReader::StoreInto(ControlSet& set, std::optional<AdjustedFrame>& frame) const {
  if (name_ == "CONTROLFRAME") {
    if (frame_.scale > 0.0) frame = frame_;
  } else if (name_ == "CONTROLSYSTEM") {
    set.coordinateSystem = text_;
  } else if (name_ == "CONTROLPOINT") {
    // X without Y does not count as a position, so such a record needs Z to be kept. Put replaces
    // by number: of two records for point 7 the later one stays.
    if (ValidPoint(point_.point) && (point_.HasXY() || point_.HasZ())) set.Put(point_);
  } else if (name_ == "CONTROLDISTANCE") {
    // A distance from a point to itself is dropped. Others are appended without looking for the
    // same pair, so a repeated record gives a second distance.
    if (ValidPoint(distance_.pointA) && ValidPoint(distance_.pointB) &&
        distance_.pointA != distance_.pointB)
      set.distances.push_back(distance_);
  }
}

}  // namespace korvanel

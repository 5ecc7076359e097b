/*
 * Turns CSV text into control points and back. Lines go one by one through a row reader, which
 * takes the header first, checks each later row against it and gathers points and errors side by
 * side. Only at the end is it decided which of the two the caller gets, so one reading reports the
 * bad rows together.
 */
#include "model/control_csv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "framework/csv_fields.h"
#include "framework/whole_number.h"
#include "model/control_records.h"
#include "model/records.h"

namespace korvanel {
namespace {

// The order is part of the format: IsHeader compares by position, and the reader takes the fields
// by fixed index.
constexpr const char* kColumns[] = {"point", "X", "Y", "Z", "sigma_xy", "sigma_z", "role"};
constexpr std::size_t kColumnCount = std::size(kColumns);

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The last three columns may be left off from the end, but none may be skipped or moved:
// "point,x,y,z" passes, "point,X,Y,Z,role" does not.
bool IsHeader(const std::vector<std::string>& fields) {
  if (fields.size() < 4 || fields.size() > kColumnCount) return false;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (Lower(fields[i]) != Lower(kColumns[i])) return false;
  return true;
}

// Holds what must last from row to row: whether the header was met, its width and the line each
// point came from. One reader serves one text.
class RowReader {
 public:
  void Read(int lineNumber, std::string_view line) {
    // A UTF-8 byte order mark would otherwise become part of the first column's name and the
    // header would not match.
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped even before the header, yet still count in the line numbers
    // reported.
    if (Trimmed(line).empty()) return;
    const std::optional<std::vector<std::string>> fields = SplitFields(line);
    if (!seenHeader_) {
      seenHeader_ = true;
      if (fields && IsHeader(*fields)) {
        columns_ = fields->size();
        return;
      }
      if (line.find_first_of(";\t") != std::string_view::npos)
        return Bad(lineNumber, "the fields must be separated by commas");
      return Bad(lineNumber, "the first row must be the header point,X,Y,Z,sigma_xy,sigma_z,role");
    }
    if (!fields) return Bad(lineNumber, "a field in quotes must end at its closing quote");
    if (fields->size() != columns_) {
      return Bad(lineNumber, std::to_string(columns_) + " fields expected as in the header, " +
                                 std::to_string(fields->size()) + " found");
    }
    const std::vector<std::string>& f = *fields;
    ControlPoint p;
    if (!ParseWholeCount(f[0], p.point) || p.point < 1 || p.point > MAX_POINT_NUMBER) {
      return Bad(lineNumber, "the point must be a number from 1 to " +
                                 std::to_string(MAX_POINT_NUMBER) + ", not '" + f[0] + "'");
    }
    const char* axes[] = {"X", "Y", "Z"};
    double* values[] = {&p.x, &p.y, &p.z};
    for (int k = 0; k < 3; ++k) {
      // An empty field leaves the coordinate at its default, which the checks below read as not
      // given.
      if (f[k + 1].empty()) continue;
      if (!ParseWholeNumber(f[k + 1], *values[k])) {
        return Bad(lineNumber,
                   std::string(axes[k]) + " must be a number in mm, not '" + f[k + 1] + "'");
      }
    }
    if ((p.x == NOT_SET) != (p.y == NOT_SET))
      return Bad(lineNumber, "X and Y must be given together (both empty for a height point)");
    if (!p.HasXY() && !p.HasZ()) return Bad(lineNumber, "the point has no coordinate");
    const char* sigmaNames[] = {"sigma_xy", "sigma_z"};
    double* sigmas[] = {&p.sigmaXY, &p.sigmaZ};
    // The second test stops at the header's width: with five columns only sigma_xy is read, and
    // sigma_z keeps its default.
    for (std::size_t k = 0; k < 2 && k + 4 < columns_; ++k) {
      const std::string& text = f[k + 4];
      if (text.empty()) continue;
      if (!ParseWholeNumber(text, *sigmas[k]) || *sigmas[k] < 0.0) {
        return Bad(lineNumber, std::string(sigmaNames[k]) +
                                   " must be a number of mm, 0 or more, not '" + text + "'");
      }
    }
    if (columns_ == kColumnCount) {
      const std::string role = Lower(f[6]);
      if (role == "check") {
        p.check = true;
      } else if (!role.empty() && role != "control") {
        return Bad(lineNumber, "the role must be control or check, not '" + f[6] + "'");
      }
    }
    const auto [first, added] = lineOf_.emplace(p.point, lineNumber);
    if (!added) {
      return Bad(lineNumber, "point " + std::to_string(p.point) +
                                 " is given again (first on line " + std::to_string(first->second) +
                                 ")");
    }
    result.points.push_back(p);
  }

  ControlCsv Finish() {
    if (!seenHeader_) result.errors.push_back("the file has no header and no rows");
    // Enforces that a caller sees either points or errors, never both.
    if (!result.errors.empty()) result.points.clear();
    return std::move(result);
  }

 private:
  void Bad(int lineNumber, const std::string& why) {
    // `why` may quote a field straight from the file, so it goes through Escaped before it joins
    // the message.
    result.errors.push_back("line " + std::to_string(lineNumber) + ": " + Escaped(why));
  }

  bool seenHeader_ = false;
  std::size_t columns_ = 0;
  std::map<int, int> lineOf_;
  ControlCsv result;
};

}  // namespace

ControlCsv ReadControlCsvText(std::string_view text) {
  RowReader reader;
  ForEachLine(text, [&](int number, std::string_view line) { reader.Read(number, line); });
  return reader.Finish();
}

ControlCsv ReadControlCsvFile(const std::string& path) {
  std::string why;
  const std::optional<std::string> text = ReadSmallFile(path, 16, "control point", why);
  // The failure becomes the single error, without a line number, since no line was read.
  if (!text) return {{}, {why}};
  return ReadControlCsvText(*text);
}

std::string ControlCsvText(const ControlSet& set) {
  std::string out = "point,X,Y,Z,sigma_xy,sigma_z,role\n";
  // An unset coordinate is written as an empty field, which the reader takes as not given: height
  // point 7 starts "7,,," before its Z. Whether a point is in use is not written.
  const auto number = [](double v) { return v == NOT_SET ? std::string() : ExactNumberText(v); };
  for (const ControlPoint& p : set.points) {
    out += std::to_string(p.point) + "," + number(p.x) + "," + number(p.y) + "," + number(p.z) +
           "," + ExactNumberText(p.sigmaXY) + "," + ExactNumberText(p.sigmaZ) + "," +
           (p.check ? "check" : "control") + "\n";
  }
  return out;
}

}  // namespace korvanel

// korvanel-cli control: the project's control points, check points and distances, set from a
// CSV file and from the command line as one undoable change, then saved.
//
//   --clear                          every point, distance and the coordinate system go first
//   --import FILE.csv                points from a CSV (control_csv.h), replacing same numbers
//   --point N=X,Y,Z[,SXY,SZ][,check] one point; X and Y, or Z, may be empty
//   --distance A-B=MM[,S][,check]    one distance (a scale distance unless check)
//   --system TEXT                    the coordinate system's name, as a gcp_list.txt has it
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/number_text.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "model/control_csv.h"
#include "model/gcp_list.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// Filled by TakeChoices and applied by RunControl in a fixed order, not the order typed: clearing,
// CSV files, single points, then distances. So --clear typed last does not drop a --point before
// it, and a --point replaces the same number from a CSV.
struct ControlChoices {
  bool clear = false;
  std::vector<std::string> imports;
  std::vector<ControlPoint> points;
  std::vector<ControlDistance> distances;
  std::optional<std::string> system;
};

// The parts are views into text and live only as long as its characters. Empty parts are kept,
// "1,,3" giving three, and empty text gives one empty part, so the result is never empty, which
// TakeRole relies on.
std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// A trailing "check" or "control" off the parts; false for another word there.
bool TakeRole(std::vector<std::string_view>& parts, bool& check) {
  const std::string_view last = parts.back();
  double unused = 0.0;
  // An empty or numeric last part means that no role was given: check keeps its value and the part
  // stays, so "10,20," still counts three parts with an empty Z.
  if (last.empty() || ParseWholeNumber(last, unused)) return true;
  if (last != "check" && last != "control") return false;
  check = last == "check";
  // A lone "check" leaves no parts at all, so callers must test the count before reading parts[0].
  parts.pop_back();
  return true;
}

// For 12=100,200,,0.01,0.02,check the number is 12, TakeRole removes the sixth part, and the other
// five fill x, y and the two sigmas while z stays unset. Only three or five parts are taken, so
// the sigmas come together or not at all.
std::optional<ControlPoint> ParsePoint(std::string_view text) {
  const std::size_t equals = text.find('=');
  ControlPoint p;
  if (equals == std::string_view::npos || !ParseWholeCount(text.substr(0, equals), p.point) ||
      p.point < 1 || p.point > MAX_POINT_NUMBER)
    return std::nullopt;
  std::vector<std::string_view> parts = SplitCommas(text.substr(equals + 1));
  if (!TakeRole(parts, p.check) || (parts.size() != 3 && parts.size() != 5)) return std::nullopt;
  double* values[] = {&p.x, &p.y, &p.z, &p.sigmaXY, &p.sigmaZ};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].empty() && k < 3) continue;
    if (!ParseWholeNumber(parts[k], *values[k])) return std::nullopt;
    if (k >= 3 && *values[k] < 0.0) return std::nullopt;
  }
  // X without Y, or Y without X, is refused, and so is a point with all three coordinates left
  // empty.
  if ((p.x == NOT_SET) != (p.y == NOT_SET) || (!p.HasXY() && !p.HasZ())) return std::nullopt;
  return p;
}

// For 3-7=1250,0.5,check the dash is at 1 and the equals sign at 3, so the second number is the 3
// - 1 - 1 = 1 character after the dash. A first dash beyond the equals sign belongs to the value
// and is refused.
std::optional<ControlDistance> ParseDistance(std::string_view text) {
  const std::size_t equals = text.find('=');
  const std::size_t dash = text.find('-');
  ControlDistance d;
  if (equals == std::string_view::npos || dash == std::string_view::npos || dash > equals ||
      !ParseWholeCount(text.substr(0, dash), d.pointA) ||
      !ParseWholeCount(text.substr(dash + 1, equals - dash - 1), d.pointB) || d.pointA < 1 ||
      d.pointB < 1 || d.pointA > MAX_POINT_NUMBER || d.pointB > MAX_POINT_NUMBER ||
      d.pointA == d.pointB)
    return std::nullopt;
  std::vector<std::string_view> parts = SplitCommas(text.substr(equals + 1));
  if (!TakeRole(parts, d.check) || parts.empty() || parts.size() > 2) return std::nullopt;
  // The negated comparison refuses NaN along with zero and negative lengths.
  if (!ParseWholeNumber(parts[0], d.length) || !(d.length > 0.0)) return std::nullopt;
  if (parts.size() == 2 && (!ParseWholeNumber(parts[1], d.sigma) || d.sigma < 0.0))
    return std::nullopt;
  return d;
}

// Takes the control options out of args; false (after saying why) for a bad value.
bool TakeChoices(const Arguments& args, Arguments& rest, ControlChoices& choices) {
  // Other words pass to rest in their order, for the project command to parse. CSV names are only
  // collected here, while points and distances are parsed at once, so a mistake in them is a usage
  // error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--clear") {
      choices.clear = true;
      continue;
    }
    if (a != "--import" && a != "--point" && a != "--distance" && a != "--system") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanel-cli: %s needs a value\n", a.c_str());
      return false;
    }
    const std::string& value = args[++i];
    if (a == "--import") {
      choices.imports.push_back(value);
    } else if (a == "--system") {
      // One line in every file that carries it.
      std::string line = value;
      for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
      choices.system = line;
    } else if (a == "--point") {
      const std::optional<ControlPoint> p = ParsePoint(value);
      if (!p) {
        std::fprintf(stderr, "korvanel-cli: --point takes N=X,Y,Z[,SXY,SZ][,check], not '%s'\n",
                     value.c_str());
        return false;
      }
      choices.points.push_back(*p);
    } else {
      const std::optional<ControlDistance> d = ParseDistance(value);
      if (!d) {
        std::fprintf(stderr, "korvanel-cli: --distance takes A-B=MM[,S][,check], not '%s'\n",
                     value.c_str());
        return false;
      }
      choices.distances.push_back(*d);
    }
  }
  return true;
}

}  // namespace

int RunControl(const Arguments& args) {
  Arguments rest;
  ControlChoices choices;
  if (!TakeChoices(args, rest, choices)) return kUsageError;
  return RunEditOnProject(
      rest, 1, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        if (choices.system) {
          if (const std::string why = RefusedCoordinateSystem(*choices.system); !why.empty())
            return Refuse(why);
        }
        // Changes gather in a copy, so a refusal below leaves the document's control set as it
        // was.
        ControlSet set = choices.clear ? ControlSet{} : doc.control;
        for (const std::string& csv : choices.imports) {
          const ControlCsv read = ReadControlCsvFile(csv);
          for (const std::string& error : read.errors)
            std::fprintf(stderr, "korvanel-cli: %s %s\n", csv.c_str(), error.c_str());
          if (!read.errors.empty()) return Refuse("no control point was imported");
          for (const ControlPoint& p : read.points) set.Put(p);
        }
        for (const ControlPoint& p : choices.points) set.Put(p);
        // Distances are appended without a search for the same pair, so one already in the project
        // stays beside the new one.
        for (const ControlDistance& d : choices.distances) set.distances.push_back(d);
        if (choices.system) set.coordinateSystem = *choices.system;
        doc.SetControl(std::move(set));
        doc.EndUserAction();
        if (!session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]))) return false;
        std::string out = ControlCounts(doc.control) + "\n";
        // The fit runs on the changed document, and only its note of what is missing is printed.
        if (const ControlFit fit = FitControl(doc); !fit.missing.empty()) out += fit.missing + "\n";
        return WriteStandardOutput(out);
      });
}

}  // namespace korvanel::cli

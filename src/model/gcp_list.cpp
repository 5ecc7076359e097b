/*
 * Turns the text of a gcp_list file into control points and photograph marks numbered for a given
 * project. Lines go through the reader in order: the first names the coordinate system, and each
 * later data line is matched to a photograph, shifted to the project's pixel convention and tied
 * to a point number. Coordinates are converted from metres to millimetres. Errors are collected
 * over the whole text, and one is enough to empty the points and marks of the result, so a caller
 * gets a complete list or just the reasons. The project itself is only read.
 */
#include "model/gcp_list.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "framework/csv_fields.h"
#include "framework/path_parts.h"
#include "framework/whole_number.h"
#include "image/raster_image.h"
#include "model/control_records.h"
#include "model/korvanel_doc.h"
#include "solver/small_geometry.h"

namespace korvanel {
namespace {

constexpr double kMillimetresPerMetre = 1000.0;
// gcp_list puts pixel centres at integers; a Korvanel pixel (i, j) spans [i, i + 1).
constexpr double kPixelCentre = 0.5;

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words are views into the line and last no longer than its text. Runs of spaces and tabs
// count as one separator, so no word is empty.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return words;
    at = end;
  }
}

class GcpReader {
 public:
  // Generated numbers start above the project's highest, so a named point does not take the number
  // of an existing one.
  explicit GcpReader(const CKorvanelDoc& doc) : doc_(doc), next_(doc.highestPointNumber) {}

  void Read(int lineNumber, std::string_view line) {
    // A UTF-8 byte order mark would otherwise become part of the coordinate system's name.
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1) {
      result.coordinateSystem = std::string(Trimmed(line));
      if (result.coordinateSystem.empty())
        return Bad(lineNumber, "the first line must name the coordinate system");
      if (const std::string why = RefusedCoordinateSystem(line); !why.empty())
        result.errors.push_back(why);
      return;
    }
    if (Trimmed(line).empty() || Trimmed(line).front() == '#') return;
    const std::vector<std::string_view> w = Words(line);
    // The seventh field, the point's name or number, may be missing, and fields after it are
    // ignored.
    if (w.size() < 6) {
      return Bad(lineNumber, "6 fields geo_x geo_y geo_z im_x im_y image_name expected, " +
                                 std::to_string(w.size()) + " found");
    }
    double v[5];
    const char* names[] = {"geo_x", "geo_y", "geo_z", "im_x", "im_y"};
    for (int k = 0; k < 5; ++k) {
      if (!ParseWholeNumber(w[k], v[k]))
        return Bad(lineNumber,
                   std::string(names[k]) + " must be a number, not '" + std::string(w[k]) + "'");
    }
    const std::optional<int> image = Photograph(lineNumber, std::string(w[5]));
    if (!image) return;
    const double x = v[3] + kPixelCentre, y = v[4] + kPixelCentre;
    const RasterImage* photo = doc_.images[*image - 1].get();
    const int width = photo != nullptr ? photo->width() : 0;
    const int height = photo != nullptr ? photo->height() : 0;
    // The test follows the half-pixel shift, so in a photograph 4000 wide im_x may run from -0.5
    // to 3999.5, the picture's outer edges.
    if (x < 0.0 || x > width || y < 0.0 || y > height) {
      return Bad(lineNumber, "(" + std::string(w[3]) + ", " + std::string(w[4]) +
                                 ") lies outside photograph " + std::to_string(*image) + " (" +
                                 std::to_string(width) + " x " + std::to_string(height) + ")");
    }
    const Point3 mm{v[0] * kMillimetresPerMetre, v[1] * kMillimetresPerMetre,
                    v[2] * kMillimetresPerMetre};
    const std::optional<int> point = PointOf(lineNumber, w.size() > 6 ? w[6] : "", mm);
    if (!point) return;
    // emplace leaves an existing entry untouched, so on a repeated mark the map still holds the
    // line that gave it first, which the message quotes.
    const auto [first, added] = markLine_.emplace(std::make_pair(*image, *point), lineNumber);
    if (!added) {
      return Bad(lineNumber, "point " + std::to_string(*point) + " on photograph " +
                                 std::to_string(*image) + " is given again (first on line " +
                                 std::to_string(first->second) + ")");
    }
    result.marks.push_back({*image, *point, x, y});
  }

  // To be called once, after the last line, because it moves the result out of the reader.
  GcpList Finish(int lines) {
    if (lines == 0)
      result.errors.push_back(
          "the file is empty: its first line must name the "
          "coordinate system");
    if (!result.errors.empty()) {
      result.points.clear();
      result.marks.clear();
    }
    return std::move(result);
  }

  GcpList result;

 private:
  void Bad(int lineNumber, const std::string& why) {
    result.errors.push_back("line " + std::to_string(lineNumber) + ": " + Escaped(why));
  }

  // A full stored path wins at once; a bare file name counts only when exactly one photograph has
  // it. With a/1.jpg and b/1.jpg in the project, "1.jpg" is refused as ambiguous while "b/1.jpg"
  // finds the second.
  std::optional<int> Photograph(int lineNumber, const std::string& text) {
    std::vector<int> byName;
    for (int i = 1; i <= doc_.imageCount; ++i) {
      if (doc_.imagePaths[i - 1] == text) return i;
      if (SplitPath(doc_.imagePaths[i - 1]).FileName() == text) byName.push_back(i);
    }
    if (byName.size() == 1) return byName[0];
    if (byName.empty()) {
      Bad(lineNumber, "no photograph '" + text + "'");
    } else {
      Bad(lineNumber, "photographs " + std::to_string(byName[0]) + " and " +
                          std::to_string(byName[1]) + " are both named '" + text + "'");
    }
    return std::nullopt;
  }

  // The point a line names: its number, or the number given to its name or coordinates.
  std::optional<int> PointOf(int lineNumber, std::string_view name, const Point3& mm) {
    int number = 0;
    if (ParseWholeCount(name, number)) {
      if (number < 1 || number > MAX_POINT_NUMBER) {
        Bad(lineNumber, "the point must be a number from 1 to " + std::to_string(MAX_POINT_NUMBER) +
                            ", not '" + std::string(name) + "'");
        return std::nullopt;
      }
    } else {
      // Lines without a name belong to the same point when their coordinates are equal. The
      // prefixes keep names and coordinates apart in the one map.
      const std::string key = !name.empty()
                                  ? "name " + std::string(name)
                                  : "at " + ExactNumberText(mm.x) + " " + ExactNumberText(mm.y) +
                                        " " + ExactNumberText(mm.z);
      auto [at, added] = numberOf_.emplace(key, 0);
      if (added) {
        if (next_ >= MAX_POINT_NUMBER) {
          Bad(lineNumber, "no point number is left for it");
          return std::nullopt;
        }
        // The entry was added with 0 as a placeholder; the number set here is found again by later
        // lines with the same key.
        at->second = ++next_;
      }
      number = at->second;
    }
    // The first line of a point sets its coordinates. Later lines add marks on other photographs
    // and must repeat exactly the same values, otherwise they are refused with the number of that
    // first line.
    const auto [given, added] = pointLine_.emplace(number, lineNumber);
    if (added) {
      ControlPoint p;
      p.point = number;
      p.x = mm.x;
      p.y = mm.y;
      p.z = mm.z;
      result.points.push_back(p);
      return number;
    }
    const ControlPoint* p = nullptr;
    for (const ControlPoint& q : result.points)
      if (q.point == number) p = &q;
    if (p != nullptr && (p->x != mm.x || p->y != mm.y || p->z != mm.z)) {
      Bad(lineNumber, "point " + std::to_string(number) + " has other coordinates on line " +
                          std::to_string(given->second));
      return std::nullopt;
    }
    return number;
  }

  const CKorvanelDoc& doc_;
  int next_;
  std::map<std::string, int> numberOf_;
  std::map<int, int> pointLine_;
  std::map<std::pair<int, int>, int> markLine_;
};

}  // namespace

// Returns the reason for refusing the system, or an empty string when it is accepted. Matching is
// done on the lower-case text, while messages show it as the user wrote it.
std::string RefusedCoordinateSystem(std::string_view line) {
  const std::string system = Lower(Trimmed(line));
  const std::string shown = std::string(Trimmed(line));
  const bool proj = system.find("+proj=") != std::string::npos;
  const char* geographic[] = {"+proj=longlat", "+proj=latlong", "+proj=lonlat", "+proj=latlon",
                              "epsg:4326",     "epsg:4258",     "epsg:4269",    "epsg:4979"};
  bool refused = std::any_of(std::begin(geographic), std::end(geographic), [&](const char* g) {
    const std::size_t at = system.find(g);
    // A following digit means a longer code: "epsg:4326" is refused, but "epsg:43261" is not taken
    // for it.
    return at != std::string::npos &&
           (at + std::strlen(g) == system.size() ||
            !std::isdigit(static_cast<unsigned char>(system[at + std::strlen(g)])));
  });
  // "WGS84" alone is latitude and longitude; "WGS84 UTM 32N" is projected.
  refused = refused || system == "wgs84" || system == "wgs 84";
  if (refused) {
    return "the coordinate system '" + shown +
           "' is geographic (latitude and longitude); Korvanel takes projected or local systems "
           "in metres only, such as 'WGS84 UTM 32N' or 'EPSG:32632'";
  }
  // The unit is looked at only where a PROJ string states one; a system without +units= passes.
  if (proj && system.find("+units=") != std::string::npos &&
      system.find("+units=m") == std::string::npos) {
    return "the coordinate system '" + shown +
           "' is not in metres; Korvanel takes gcp_list "
           "coordinates in metres only";
  }
  return {};
}

GcpList ReadGcpListText(const CKorvanelDoc& doc, std::string_view text) {
  GcpReader reader(doc);
  const int lines =
      ForEachLine(text, [&](int number, std::string_view line) { reader.Read(number, line); });
  return reader.Finish(lines);
}

// A file that cannot be read gives a list holding just the reason, so callers check errors in the
// same way as for a bad line.
GcpList ReadGcpListFile(const CKorvanelDoc& doc, const std::string& path) {
  std::string why;
  const std::optional<std::string> text = ReadSmallFile(path, 16, "gcp_list", why);
  if (!text) {
    GcpList refused;
    refused.errors.push_back(why);
    return refused;
  }
  return ReadGcpListText(doc, *text);
}

}  // namespace korvanel

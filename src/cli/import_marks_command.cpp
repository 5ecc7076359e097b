// korvanel-cli import-marks: marks found by another program, as CSV rows photograph,point,x,y,
// into a project, then saved. The photograph is its number or its file name (the base name, or
// the path the project holds); the point is a number 1 .. 5000; x and y are pixels from the
// top-left corner, within the photograph. A mark the project has already is moved to the new
// position: running a detector again updates its marks. The rows are all checked first: one bad
// row changes nothing, and bad rows are named with their line numbers (the first 20; the rest are
// counted).
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/number_text.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "framework/csv_fields.h"
#include "framework/file_open.h"
#include "framework/path_parts.h"
#include "framework/project_text.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// More bad rows are counted, not listed.
constexpr int kListedBadRows = 20;
// Far beyond any detector's output (100 photographs of 5000 points are 500,000 rows of about 30
// bytes); a file beyond either is refused before it could hold the project's lock for long.
constexpr long kMaxMarksBytes = 64L << 20;
constexpr int kMaxMarksLines = 1'000'000;
constexpr const char* kMarksLimits = "a marks file may hold at most 64 MiB and 1000000 lines";

struct Mark {
  int image = 0;
  int point = 0;
  double x = 0.0;
  double y = 0.0;
};

class MarkReader {
 public:
  MarkReader(const CKorvanelDoc& doc, std::string csvName)
      : doc_(doc), csvName_(std::move(csvName)) {}

  // One line of the file; bad rows are reported and counted.
  void Read(int lineNumber, std::string_view line) {
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (Trimmed(line).empty()) return;
    const bool first = !seenRow_;
    seenRow_ = true;
    const std::optional<std::vector<std::string>> fields = SplitFields(line);
    // Semicolons (a spreadsheet's in a comma-decimal locale, "1;2;10,5;20,5") or tabs: every row
    // would fail alike.
    if (first && (!fields || fields->size() != 4) &&
        line.find_first_of(";\t") != std::string_view::npos) {
      wrongSeparator_ = true;
      return Bad(lineNumber, "the fields must be separated by commas");
    }
    if (!fields) return Bad(lineNumber, "a field in quotes must end at its closing quote");
    if (fields->size() != 4) {
      return Bad(lineNumber, "4 fields photograph,point,x,y expected, " +
                                 std::to_string(fields->size()) + " found");
    }
    const std::string& photograph = (*fields)[0];
    const std::string& pointText = (*fields)[1];
    const std::string& xText = (*fields)[2];
    const std::string& yText = (*fields)[3];
    double x = 0.0, y = 0.0;
    int point = 0;
    const bool pointIsNumber = ParseWholeCount(pointText, point);
    const bool xIsNumber = ParseWholeNumber(xText, x);
    const bool yIsNumber = ParseWholeNumber(yText, y);
    // A header names the columns; the photograph's column may hold names on any row.
    if (first && !pointIsNumber && !xIsNumber && !yIsNumber) return;

    const std::optional<int> image = Photograph(lineNumber, photograph);
    if (!image) return;
    if (!pointIsNumber || point < 1 || point > MAX_POINT_NUMBER) {
      return Bad(lineNumber, "the point must be a number from 1 to " +
                                 std::to_string(MAX_POINT_NUMBER) + ", not '" + pointText + "'");
    }
    if (!xIsNumber || !yIsNumber) {
      return Bad(lineNumber, "x and y must be numbers, not '" + xText + "' and '" + yText + "'");
    }
    const RasterImage* photo = doc_.images[*image - 1].get();
    const int width = photo != nullptr ? photo->width() : 0;
    const int height = photo != nullptr ? photo->height() : 0;
    // The photograph's area, edges included: pixel (i, j) spans [i, i + 1) x [j, j + 1).
    if (x < 0.0 || x > width || y < 0.0 || y > height) {
      return Bad(lineNumber, "(" + xText + ", " + yText + ") lies outside photograph " +
                                 std::to_string(*image) + " (" + std::to_string(width) + " x " +
                                 std::to_string(height) + ")");
    }
    const auto [given, added] = lineOf_.emplace(std::make_pair(*image, point), lineNumber);
    if (!added) {
      return Bad(lineNumber, "point " + std::to_string(point) + " on photograph " +
                                 std::to_string(*image) + " is given again (first on line " +
                                 std::to_string(given->second) + ")");
    }
    marks_.push_back({*image, point, x, y});
  }

  // The first row is separated by something else: the rest is not worth reading.
  bool wrongSeparator() const { return wrongSeparator_; }
  int badRows() const { return badRows_; }
  const std::vector<Mark>& marks() const { return marks_; }

 private:
  void Bad(int lineNumber, const std::string& why) {
    if (++badRows_ <= kListedBadRows) {
      std::fprintf(stderr, "korvanel-cli: %s line %d: %s\n", csvName_.c_str(), lineNumber,
                   Escaped(why).c_str());
    }
  }

  // Its number, or the one photograph whose stored path or base name it is.
  std::optional<int> Photograph(int lineNumber, const std::string& text) {
    int number = 0;
    if (ParseWholeCount(text, number)) {
      if (number >= 1 && number <= doc_.imageCount) return number;
      Bad(lineNumber,
          "no photograph " + text + " (the project has " + std::to_string(doc_.imageCount) + ")");
      return std::nullopt;
    }
    std::vector<int> byName;
    for (int i = 1; i <= doc_.imageCount; ++i) {
      if (!text.empty() && doc_.imagePaths[i - 1] == text) return i;
      if (!text.empty() && SplitPath(doc_.imagePaths[i - 1]).FileName() == text)
        byName.push_back(i);
    }
    if (byName.size() == 1) return byName[0];
    if (byName.empty()) {
      Bad(lineNumber, "no photograph '" + text + "'");
    } else {
      Bad(lineNumber, "photographs " + std::to_string(byName[0]) + " and " +
                          std::to_string(byName[1]) + " are both named '" + text +
                          "'; give the number or the path");
    }
    return std::nullopt;
  }

  const CKorvanelDoc& doc_;
  std::string csvName_;
  bool seenRow_ = false;
  bool wrongSeparator_ = false;
  int badRows_ = 0;
  std::map<std::pair<int, int>, int> lineOf_;
  std::vector<Mark> marks_;
};

// The marks of the file, or nullopt after saying what is wrong with it.
std::optional<std::vector<Mark>> ReadMarks(const CKorvanelDoc& doc, const std::string& csv) {
  // A device such as /dev/zero would never end, a pipe might never answer.
  OpenFailure failure;
  std::FILE* file = OpenRegularFileForReading(csv, &failure);
  if (file == nullptr) {
    if (failure.Elsewise()) {
      std::fprintf(stderr, "korvanel-cli: %s is %s, not a marks file\n", csv.c_str(), failure.kind);
    } else {
      std::fprintf(stderr, "korvanel-cli: cannot open %s: %s\n", csv.c_str(),
                   failure.Reason().c_str());
    }
    return std::nullopt;
  }
  MarkReader reader(doc, csv);
  LineReader lines(file);
  std::string_view line;
  int lineNumber = 0;
  struct stat status;
  bool tooLarge = fstat(fileno(file), &status) == 0 && status.st_size > kMaxMarksBytes;
  // The size is looked at again after each mebibyte of lines: the file may grow meanwhile.
  std::size_t unchecked = 0;
  while (!tooLarge && !reader.wrongSeparator() && lines.Next(line)) {
    unchecked += line.size() + 1;
    if (unchecked >= LineReader::kMaxLine) {
      unchecked = 0;
      tooLarge = std::ftell(file) > kMaxMarksBytes;
    }
    tooLarge = tooLarge || lineNumber == kMaxMarksLines;
    if (!tooLarge) reader.Read(++lineNumber, line);
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge) {
    std::fprintf(stderr, "korvanel-cli: %s is too large: %s\n", csv.c_str(), kMarksLimits);
    return std::nullopt;
  }
  if (readError) {
    std::fprintf(stderr, "korvanel-cli: could not read %s\n", csv.c_str());
    return std::nullopt;
  }
  if (reader.badRows() > kListedBadRows) {
    // "… and N more rows with errors", the ellipsis in UTF-8.
    std::fprintf(stderr, "korvanel-cli: %s: \xE2\x80\xA6 and %d more rows with errors\n",
                 csv.c_str(), reader.badRows() - kListedBadRows);
  }
  if (reader.badRows() > 0) return std::nullopt;
  return reader.marks();
}

}  // namespace

int RunImportMarks(const Arguments& args) {
  return RunEditOnProject(
      args, 2, [](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        const std::optional<std::vector<Mark>> marks = ReadMarks(doc, parsed.paths[1]);
        if (!marks) return Refuse("no mark was imported");
        int replaced = 0;
        for (const Mark& m : *marks) {
          // As the image view moves a mark: the old position goes, the new one comes.
          if (doc.IsPointSet(m.image, m.point)) {
            ++replaced;
            doc.DeletePoint(m.image, m.point);
          }
          doc.SetPoint(m.image, m.point, m.x, m.y);
        }
        doc.EndUserAction();
        // The saver has shown why the file could not be written.
        if (!session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]))) return false;
        return WriteStandardOutput("marks imported: " + std::to_string(marks->size()) +
                                   ", of which replaced: " + std::to_string(replaced) + "\n");
      });
}

}  // namespace korvanel::cli

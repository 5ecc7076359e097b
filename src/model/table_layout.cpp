/*
 * Turns a project's solved cameras and world points into a grid of text cells, and holds the
 * number formatting and cell geometry that go with it. LayOutTable walks the records and feeds
 * them to a Builder, which writes most texts at once but leaves those of whole-column formats
 * empty until Finish has seen all their values. The edges start at equal widths; FitTableColumns
 * may widen them afterwards, and CellRectangle and the CellText functions then give positions from
 * the result.
 */
#include "model/table_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// Sixteen characters hold any 32-bit int with its sign, so the conversion result needs no check.
std::string FormatCount(int value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Values this small are what is left of a zero after the solver's arithmetic.
constexpr double kNegligible = 1e-30;

constexpr int kLargestDecimals = 6;

// Room between a text and the border of its cell.
constexpr int kCellMargin = 2;

struct TableEntry {
  double value;
  double sigma;
  bool coordinate;
};

// Appends cells to a layout owned by the caller, which must outlive the builder. Headers has to
// come before the rows of its block, and Finish after the last row.
class Builder {
 public:
  Builder(TableLayout& layout, const TableNumberFormat& format)
      : layout_(layout), format_(format) {}

  void Add(int row, int column, std::string text, CellAlignment alignment) {
    layout_.cells.push_back({row, column, std::move(text), alignment});
  }

  // The headers from column 2 on, each followed by "±" when precisions are shown; returns the
  // last column used. A header starts a block whose columns are formatted apart from the others.
  int Headers(int row, std::initializer_list<const char*> names, bool precision) {
    ++block_;
    int column = 2;
    for (const char* name : names) {
      Add(row, column++, name, CellAlignment::kCentre);
      if (precision) Add(row, column++, kPlusMinus, CellAlignment::kCentre);
    }
    // With precisions, nine names fill columns 2 to 19, so 19 is returned; without them it is 10.
    return column - 1;
  }

  // Column 1 the number, then each value with, when shown, its precision.
  void Row(int row, int number, std::initializer_list<TableEntry> entries, bool precision) {
    Add(row, 1, FormatCount(number), Numbers());
    int column = 2;
    for (const TableEntry& entry : entries) {
      AddValue(row, column++, entry.value, entry.coordinate);
      // A precision is passed as no coordinate, so it keeps to significant digits even beside a
      // value with fixed decimals.
      if (precision) AddValue(row, column++, entry.sigma, false);
    }
  }

  // The texts of the columns formatted as a whole.
  void Finish() {
    // The block belongs in the key because both tables start at column 2: alpha and X would
    // otherwise share one format.
    std::map<std::pair<int, int>, std::vector<std::size_t>> columns;  // (block, column) -> values
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      columns[{pending_[k].block, pending_[k].column}].push_back(k);
    }
    for (const auto& [key, members] : columns) {
      std::vector<double> values;
      for (std::size_t k : members) values.push_back(pending_[k].value);
      const std::vector<std::string> texts = FormatTableColumn(values, format_.significantDigits);
      // FormatTableColumn returns one text per value in the same order, so j pairs each text with
      // its cell.
      for (std::size_t j = 0; j < members.size(); ++j)
        layout_.cells[pending_[members[j]].cell].text = texts[j];
    }
  }

 private:
  struct Pending {
    // An index into layout_.cells, not a pointer, because later push_backs may move the cells.
    std::size_t cell;
    int block;
    int column;
    double value;
  };

  // Numbers with a common count of decimals line up when right-aligned; mixed formats need their
  // points aligned instead.
  CellAlignment Numbers() const {
    return format_.columnFormats ? CellAlignment::kRight : CellAlignment::kDecimalPoint;
  }

  void AddValue(int row, int column, double value, bool coordinate) {
    if (coordinate && format_.coordinateDecimals > 0) {
      Add(row, column, FormatTableFixed(value, format_.coordinateDecimals), Numbers());
    } else if (format_.columnFormats) {
      // Must come before Add: the current size is the index that the new cell is about to get.
      pending_.push_back({layout_.cells.size(), block_, column, value});
      Add(row, column, {}, Numbers());
    } else {
      Add(row, column, FormatTableValue(value, format_.significantDigits), Numbers());
    }
  }

  TableLayout& layout_;
  TableNumberFormat format_;
  int block_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace

std::string FormatTableValue(double value, int significantDigits) {
  // This also turns -0.0 into 0.0, so no "-0" is printed.
  if (std::fabs(value) < kNegligible) value = 0.0;
  // to_chars with a precision prints exactly as printf does in the "C" locale.
  char text[64];
  // With 4 digits, 0.5 gives "0.5", 1234.56 gives "1235" and 12345.6 gives "1.235e+04".
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, significantDigits);
  return std::string(text, result.ptr);
}

std::string FormatTableFixed(double value, int decimals) {
  if (std::fabs(value) < kNegligible) value = 0.0;
  // The largest double has 309 digits before the point.
  char text[400];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // Reached when the decimals asked for do not fit in the buffer; the general format is short
  // enough.
  if (result.ec != std::errc()) return FormatTableValue(value);
  std::string_view printed(text, static_cast<std::size_t>(result.ptr - text));
  // With one decimal, -0.04 prints as "-0.0" and becomes "0.0", while -0.06 stays "-0.1". The
  // letters in "-inf" and "-nan" keep their sign too.
  if (printed.front() == '-' && printed.find_first_not_of("-0.") == std::string_view::npos)
    printed.remove_prefix(1);
  return std::string(printed);
}

TableNumberFormat ViewerNumberFormat(const ProjectSettings& settings) {
  TableNumberFormat format;
  // A setting below 0.5 leaves 0, meaning significant digits. 2.5 rounds to 3, and 9 is cut to 6
  // before lround, so a huge setting cannot overflow the conversion.
  const double decimals = settings.tableDecimals;
  // NaN fails the test and keeps the default.
  if (decimals >= 0.5)
    format.coordinateDecimals =
        static_cast<int>(std::lround(std::min(decimals, double(kLargestDecimals))));
  return format;
}

TableNumberFormat WindowNumberFormat(const CKorvanelDoc& doc) {
  TableNumberFormat format = ViewerNumberFormat(doc.settings);
  format.columnFormats = true;
  // Asked after the project's own setting has been read, so decimals set there win over the
  // default for scaled projects.
  if (format.coordinateDecimals == 0 && doc.HasUsableScaleLine())
    format.coordinateDecimals = kScaledDecimals;
  return format;
}

std::vector<std::string> FormatTableColumn(const std::vector<double>& values,
                                           int significantDigits) {
  // Stays 0 when the column has no finite value above the negligible limit.
  double largest = 0.0;
  for (double v : values) {
    if (std::isfinite(v) && std::fabs(v) >= kNegligible) largest = std::max(largest, std::fabs(v));
  }
  std::vector<std::string> texts;
  texts.reserve(values.size());
  const bool scientific = largest != 0.0 && (largest < 1e-4 || largest >= 1e7);
  // Digits before the point of the largest value; its rounding may add one, which only costs a
  // decimal that the others would not have shown anyway.
  // A column of zeros is plain 0.
  const int before = static_cast<int>(std::floor(std::log10(std::max(largest, 1e-300)))) + 1;
  // With 4 digits, a largest value of 123.4 has 3 digits before the point and gets 1 decimal;
  // 0.00123 counts as -2 and gets 6; 1234567 would get -3 and is held at 0.
  const int decimals =
      largest == 0.0 ? 0 : std::clamp(significantDigits - before, 0, significantDigits + 4);
  for (double v : values) {
    if (!std::isfinite(v)) {
      // Infinities and NaN have no digits to align and print as words whichever format the column
      // takes.
      texts.push_back(FormatTableValue(v, significantDigits));
    } else if (scientific) {
      char text[64];
      const double shown = std::fabs(v) < kNegligible ? 0.0 : v;
      // One digit stands before the point, hence one decimal fewer than significant digits:
      // 12345678 with 4 digits gives "1.235e+07".
      const auto result = std::to_chars(text, text + sizeof text, shown,
                                        std::chars_format::scientific, significantDigits - 1);
      texts.emplace_back(text, result.ptr);
    } else {
      texts.push_back(FormatTableFixed(v, decimals));
    }
  }
  return texts;
}

TableLayout LayOutTable(CKorvanelDoc& doc) {
  return LayOutTable(doc, ViewerNumberFormat(doc.settings));
}

TableLayout LayOutTable(CKorvanelDoc& doc, const TableNumberFormat& format) {
  const double s = doc.ScaleFactor();
  // Brings the frame up to date before the points below are converted with ToModelFrame.
  doc.ComputeModelFrame();
  const ProjectSettings& settings = doc.settings;
  const bool precision = settings.tableShowPrecision != 0;

  TableLayout layout;
  Builder table(layout, format);
  // The next free row throughout. Two solved cameras take rows 2 and 3, row 4 stays empty and the
  // coordinate headers go to row 5.
  int row = 1;
  int lastColumn = 1;
  if (settings.tableShowCameras != 0) {
    lastColumn = table.Headers(row, {"alpha", "beta", "gamma", "X0", "Y0", "Z0", "c", "k1", "k2"},
                               precision);
    row = 2;
    for (int i = 1; i <= doc.imageCount; ++i) {
      const CameraRecord& camera = doc.cameras[i - 1];
      // Skipping leaves no gap in the grid, since row advances separately; column 1 still shows
      // the camera's own number.
      if (!camera.IsSolved()) continue;
      const CameraRecord& sigma = doc.cameraSigmas[i - 1];
      table.Row(row, i,
                {{camera.alpha, sigma.alpha, false},
                 {camera.beta, sigma.beta, false},
                 {camera.gamma, sigma.gamma, false},
                 {camera.X0 * s, sigma.X0 * s, true},
                 {camera.Y0 * s, sigma.Y0 * s, true},
                 {camera.Z0 * s, sigma.Z0 * s, true},
                 {camera.c, sigma.c, false},
                 {camera.k1, sigma.k1, false},
                 {camera.k2, sigma.k2, false}},
                precision);
      ++row;
    }
    ++row;  // one empty row after the camera table
  }
  if (settings.tableShowCoordinates != 0) {
    // The maximum keeps the wider camera table's columns when both tables are shown.
    lastColumn = std::max(lastColumn, table.Headers(row, {"X", "Y", "Z"}, precision));
    ++row;
    for (int p = 1; p <= doc.highestPointNumber; ++p) {
      if (!doc.IsWorldPointSet(p)) continue;
      double x, y, z, sigmaX, sigmaY, sigmaZ;
      doc.GetWorldPointWithSigmas(p, x, y, z, sigmaX, sigmaY, sigmaZ);
      doc.ToModelFrame(x, y, z);
      // The precisions are scaled but not rotated.
      table.Row(row, p,
                {{x * s, sigmaX * s, true}, {y * s, sigmaY * s, true}, {z * s, sigmaZ * s, true}},
                precision);
      ++row;
    }
  }
  // Until this call the cells of whole-column formats have empty texts, so it must precede any use
  // of the layout.
  table.Finish();
  layout.rowCount = row - 1;
  layout.columnCount = lastColumn;
  // Runs to lastColumn inclusive, giving one edge more than columns. With neither table shown
  // there is still one column, with edges 0 and 130.
  for (int c = 0; c <= lastColumn; ++c) layout.columnEdges.push_back(kTableColumnWidth * c);
  layout.contentWidth = layout.columnEdges.back() + 1;
  layout.contentHeight = kTableRowHeight * (row - 1) + 1;
  return layout;
}

// Row and column count from 1, and column must not exceed columnCount. Row 3 spans y 40 to 60.
CellRect CellRectangle(const TableLayout& layout, int row, int column) {
  return {layout.columnEdges[column - 1], kTableRowHeight * (row - 1), layout.columnEdges[column],
          kTableRowHeight * row};
}

// Needs the edges already laid out, and textWidth must measure in the same units as they do.
void FitTableColumns(TableLayout& layout, const std::function<int(std::string_view)>& textWidth) {
  // Half of the width each column needs either side of its middle, as CellTextX places texts.
  std::vector<int> half(static_cast<std::size_t>(layout.columnCount), 0);
  for (const TableCell& cell : layout.cells) {
    // Keeps the index into half within bounds.
    if (cell.column < 1 || cell.column > layout.columnCount) continue;
    const int w = textWidth(cell.text);
    int need = 0;
    switch (cell.alignment) {
      case CellAlignment::kDecimalPoint: {
        const int before = textWidth(TextBeforePoint(cell.text));
        // The point sits at the middle, so the longer side decides: with 30 before it and 14 from
        // it on, need is 30 and the column must be at least 64 wide.
        need = std::max(before, w - before);
        break;
      }
      case CellAlignment::kCentre:
        // CellTextX puts w / 2 to the left of the middle, so an odd width has its larger part on
        // the right: 7 splits into 3 and 4.
        need = w - w / 2;
        break;
      case CellAlignment::kLeft:
      case CellAlignment::kRight:
        // Only the total width matters here; rounding up makes the doubled half cover an odd w.
        need = (w + 1) / 2;
        break;
    }
    int& h = half[cell.column - 1];
    h = std::max(h, need + kCellMargin);
  }
  std::vector<int> edges{layout.columnEdges.front()};
  for (int c = 1; c <= layout.columnCount; ++c) {
    const int width = layout.columnEdges[c] - layout.columnEdges[c - 1];
    // Each edge builds on the new one before it, so widening a column shifts those to its right.
    // If the first of two 130-wide columns needs a half of 70, the edges become 0, 140, 270.
    edges.push_back(edges.back() + std::max(width, 2 * half[c - 1]));
  }
  layout.columnEdges = std::move(edges);
  layout.contentWidth = layout.columnEdges.back() + 1;
}

// The result points into the caller's text and is valid only as long as that is. Without a point,
// find gives npos and substr takes everything.
std::string_view TextBeforePoint(std::string_view text) {
  return text.substr(0, text.find('.'));
}

// For a cell from x 130 to 260 the middle is 195, so a decimal-point text with 30 before its point
// starts at 165. widthBeforePoint is ignored for the other alignments.
int CellTextX(const CellRect& cell, CellAlignment alignment, int textWidth, int widthBeforePoint) {
  switch (alignment) {
    case CellAlignment::kLeft:
      return cell.left + 1;
    case CellAlignment::kRight:
      return cell.right - textWidth - 1;
    case CellAlignment::kCentre:
      return (cell.left + cell.right) / 2 - textWidth / 2;
    case CellAlignment::kDecimalPoint:
      break;
  }
  return (cell.left + cell.right) / 2 - widthBeforePoint;
}

// In a cell from y 20 to 40, a height of 13 gives 30 - 6 = 24.
int CellTextY(const CellRect& cell, int textHeight) {
  return (cell.top + cell.bottom) / 2 - textHeight / 2;
}

}  // namespace korvanel

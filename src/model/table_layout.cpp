/*
 * Turns the solved cameras and world points of a project into a list of text cells and supplies
 * the geometry for placing them. LayOutTable walks the project's records with a running row number
 * and passes them to Builder, which appends the cells directly to the layout. The cell functions
 * at the end hold no state: a caller gets a cell's rectangle, measures its text and the part
 * before the point, and asks where the text starts.
 */
#include "model/table_layout.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <utility>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

std::string FormatCount(int value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Holds only a reference, so the layout must outlive it. Headers and Row advance the column in the
// same way, which keeps values under their headings.
class Builder {
 public:
  explicit Builder(TableLayout& layout) : layout_(layout) {}

  void Add(int row, int column, std::string text, CellAlignment alignment) {
    layout_.cells.push_back({row, column, std::move(text), alignment});
  }

  // The headers from column 2 on, each followed by "±" when precisions are shown; returns the
  // last column used.
  int Headers(int row, std::initializer_list<const char*> names, bool precision) {
    // Three names with precisions fill columns 2 to 7 and return 7; without precisions they return
    // 4.
    int column = 2;
    for (const char* name : names) {
      Add(row, column++, name, CellAlignment::kCentre);
      if (precision) Add(row, column++, kPlusMinus, CellAlignment::kCentre);
    }
    return column - 1;
  }

  // Column 1 the number, then each value with, when shown, its precision.
  void Row(int row, int number, std::initializer_list<std::pair<double, double>> values,
           bool precision) {
    Add(row, 1, FormatCount(number), CellAlignment::kDecimalPoint);
    int column = 2;
    for (const auto& [value, sigma] : values) {
      Add(row, column++, FormatTableValue(value), CellAlignment::kDecimalPoint);
      if (precision) Add(row, column++, FormatTableValue(sigma), CellAlignment::kDecimalPoint);
    }
  }

 private:
  TableLayout& layout_;
};

}  // namespace

std::string FormatTableValue(double value) {
  // to_chars with a precision prints exactly as printf does in the "C" locale.
  char text[64];
  // Four significant digits: 1234.56 becomes "1235", and 12345.6 becomes "1.235e+04".
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
  return std::string(text, result.ptr);
}

TableLayout LayOutTable(CKorvanelDoc& doc) {
  const double s = doc.ScaleFactor();
  // Done before any ToModelFrame call below, so the coordinates use the current frame.
  doc.ComputeModelFrame();
  const ProjectSettings& settings = doc.settings;
  const bool precision = settings.tableShowPrecision != 0;

  TableLayout layout;
  Builder table(layout);
  int row = 1;
  int lastColumn = 1;
  if (settings.tableShowCameras != 0) {
    lastColumn = table.Headers(row, {"alpha", "beta", "gamma", "X0", "Y0", "Z0", "c", "k1", "k2"},
                               precision);
    row = 2;
    for (int i = 1; i <= doc.imageCount; ++i) {
      const CameraRecord& camera = doc.cameras[i - 1];
      // Unsolved cameras leave no gap in the rows; column 1 still shows the camera's own number.
      if (!camera.IsSolved()) continue;
      const CameraRecord& sigma = doc.cameraSigmas[i - 1];
      // Only the position and its precision are lengths in model units and take the scale; the
      // other values are shown as stored.
      table.Row(row, i,
                {{camera.alpha, sigma.alpha},
                 {camera.beta, sigma.beta},
                 {camera.gamma, sigma.gamma},
                 {camera.X0 * s, sigma.X0 * s},
                 {camera.Y0 * s, sigma.Y0 * s},
                 {camera.Z0 * s, sigma.Z0 * s},
                 {camera.c, sigma.c},
                 {camera.k1, sigma.k1},
                 {camera.k2, sigma.k2}},
                precision);
      ++row;
    }
    // With two solved cameras the header is row 1, the cameras are rows 2 and 3, row 4 stays empty
    // and the coordinates begin at row 5.
    ++row;  // one empty row after the camera table
  }
  if (settings.tableShowCoordinates != 0) {
    lastColumn = std::max(lastColumn, table.Headers(row, {"X", "Y", "Z"}, precision));
    ++row;
    for (int p = 1; p <= doc.highestPointNumber; ++p) {
      if (!doc.IsWorldPointSet(p)) continue;
      double x, y, z, sigmaX, sigmaY, sigmaZ;
      doc.GetWorldPointWithSigmas(p, x, y, z, sigmaX, sigmaY, sigmaZ);
      doc.ToModelFrame(x, y, z);
      // The precisions are scaled but not rotated.
      table.Row(row, p, {{x * s, sigmaX * s}, {y * s, sigmaY * s}, {z * s, sigmaZ * s}}, precision);
      ++row;
    }
  }
  // row is the next free row here, hence the - 1. Two cameras and three points give 8 rows and a
  // height of 161, the extra pixel being the last border line. With both tables off, no rows
  // remain.
  layout.rowCount = row - 1;
  layout.columnCount = lastColumn;
  layout.contentWidth = kTableColumnWidth * lastColumn + 1;
  layout.contentHeight = kTableRowHeight * (row - 1) + 1;
  return layout;
}

// Row 2, column 3 covers x from 260 to 390 and y from 20 to 40.
CellRect CellRectangle(int row, int column) {
  return {kTableColumnWidth * (column - 1), kTableRowHeight * (row - 1), kTableColumnWidth * column,
          kTableRowHeight * row};
}

std::string_view TextBeforePoint(std::string_view text) {
  return text.substr(0, text.find('.'));
}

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
  // Puts the point at the middle, so the points of a column line up: in a cell from 130 to 260, a
  // text with 14 pixels before its point starts at 195 - 14 = 181.
  return (cell.left + cell.right) / 2 - widthBeforePoint;
}

int CellTextY(const CellRect& cell, int textHeight) {
  return (cell.top + cell.bottom) / 2 - textHeight / 2;
}

}  // namespace korvanel

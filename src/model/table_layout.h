// The cells of the table viewer: the solved cameras and the world coordinates in the model frame,
// each value optionally followed by its precision, as a grid of bordered text cells. The layout
// is the same for the window, the printer and the batch tool; only the drawing differs.
//
//   row 1       |  alpha  |  ±  |  beta  | ... |  k2  |  ±        (cameras shown)
//   row 2..     |  i      | value | sigma | ...
//   (one empty row)
//   next row    |  X  |  ±  |  Y  |  ±  |  Z  |  ±                 (coordinates shown)
//   following   |  p  | X s | sX s | ...                          s = ScaleFactor
//
// Cell (row r, column c), both from 1, covers y from 20 (r - 1) to 20 r in the scrollable
// content and x between the column's edges, 130 apart unless a column was widened to fit its
// texts; neighbouring cells share their border lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

class CKorvanelDoc;
struct ProjectSettings;

inline constexpr int kTableColumnWidth = 130;
inline constexpr int kTableRowHeight = 20;

// "±" as UTF-8 (the single character 0xB1 of Latin-1).
inline constexpr const char* kPlusMinus = "\xC2\xB1";

enum class CellAlignment {
  kLeft = 1,
  kRight = 2,
  kCentre = 3,
  kDecimalPoint = 4,  // the text's first "." (or its end) at the middle of the cell
};

struct TableCell {
  int row = 0;
  int column = 0;
  std::string text;  // UTF-8
  CellAlignment alignment = CellAlignment::kDecimalPoint;
};

struct TableLayout {
  std::vector<TableCell> cells;  // in drawing order: row by row, columns ascending
  int rowCount = 0;              // rows of the table, the empty row after the cameras included
  int columnCount = 1;           // the last column used by a header
  // x of the left border of each column, then the right border of the last: columnCount + 1
  // edges, 130 apart as laid out.
  std::vector<int> columnEdges;
  int contentWidth = 0;   // the last edge + 1
  int contentHeight = 0;  // 20 rowCount + 1
};

// How the table prints its numbers: coordinates (the cameras' X0, Y0, Z0 and the points' X, Y,
// Z, all in mm) with coordinateDecimals fixed decimals, or when that is 0 as the other values,
// with significantDigits.
struct TableNumberFormat {
  int coordinateDecimals = 0;
  int significantDigits = 4;
  // One format for all the numbers of a column, right-aligned: the coordinates' fixed decimals,
  // and in every other column as many decimals as give its largest value significantDigits
  // (exponents for a column of very large or very small values).
  bool columnFormats = false;
};

// Enough for a text to give the solution back: micrometres and six significant digits.
inline constexpr TableNumberFormat kFullPrecisionFormat{6, 6};

// The viewer's format: tableDecimals as a whole number of decimals 0 .. 6, rounded and clamped.
TableNumberFormat ViewerNumberFormat(const ProjectSettings& settings);
// The table window's format: one format per column; the coordinates in millimetres with the
// viewer's decimals, or kScaledDecimals when the project has a scale and none are set.
inline constexpr int kScaledDecimals = 1;
TableNumberFormat WindowNumberFormat(const CKorvanelDoc& doc);
// The column's format for these values (non-finite ones are left out): fixed decimals for
// significantDigits of the largest magnitude, or scientific when it is below 1e-4 or 1e7 and
// more; printed as FormatTableValue and FormatTableFixed print.
std::vector<std::string> FormatTableColumn(const std::vector<double>& values,
                                           int significantDigits);

// Lays out the table as the project's settings ask (tableShowCameras, tableShowCoordinates,
// tableShowPrecision, and tableDecimals unless a format is given). Refreshes the model frame, as
// every drawing of the project does.
TableLayout LayOutTable(CKorvanelDoc& doc);
TableLayout LayOutTable(CKorvanelDoc& doc, const TableNumberFormat& format);

// A value as "%.<significantDigits>g" or "%.<decimals>f" prints it in the "C" locale, whatever
// the process's locale, except that below 1e-30 in magnitude it is 0 (a solver's leftover, not a
// measure) and that a fixed text rounded to zero never keeps a minus sign.
std::string FormatTableValue(double value, int significantDigits = 4);
std::string FormatTableFixed(double value, int decimals);

struct CellRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

CellRect CellRectangle(const TableLayout& layout, int row, int column);

// Widens every column in which a text, textWidth giving its width, would come closer than two
// units to a border where its alignment places it; the point stays in the middle of a widened
// cell. Columns that fit keep their width; contentWidth follows the edges.
void FitTableColumns(TableLayout& layout, const std::function<int(std::string_view)>& textWidth);

// The text up to, not including, its first "."; the whole text when it has none.
std::string_view TextBeforePoint(std::string_view text);

// Where a text of width textWidth starts in the cell (left + 1, right - w - 1, centred, or the
// width widthBeforePoint of TextBeforePoint left of the middle), and where its top is for a
// height textHeight; halves are integer halves.
int CellTextX(const CellRect& cell, CellAlignment alignment, int textWidth, int widthBeforePoint);
int CellTextY(const CellRect& cell, int textHeight);

}  // namespace korvanel

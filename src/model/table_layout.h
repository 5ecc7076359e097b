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
// Cell (row r, column c), both from 1, covers x from 130 (c - 1) to 130 c and y from 20 (r - 1)
// to 20 r in the scrollable content; neighbouring cells share their border lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

class CKorvanelDoc;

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
  int contentWidth = 0;          // 130 columnCount + 1
  int contentHeight = 0;         // 20 rowCount + 1
};

// Lays out the table as the project's settings ask (tableShowCameras, tableShowCoordinates,
// tableShowPrecision). Refreshes the model frame, as every drawing of the project does.
TableLayout LayOutTable(CKorvanelDoc& doc);

// A value as "%.4g" prints it in the "C" locale, whatever the process's locale.
std::string FormatTableValue(double value);

struct CellRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

CellRect CellRectangle(int row, int column);

// The text up to, not including, its first "."; the whole text when it has none.
std::string_view TextBeforePoint(std::string_view text);

// Where a text of width textWidth starts in the cell (left + 1, right - w - 1, centred, or the
// width widthBeforePoint of TextBeforePoint left of the middle), and where its top is for a
// height textHeight; halves are integer halves.
int CellTextX(const CellRect& cell, CellAlignment alignment, int textWidth, int widthBeforePoint);
int CellTextY(const CellRect& cell, int textHeight);

}  // namespace korvanel

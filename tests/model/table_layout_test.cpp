#include "model/table_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/doc_fixture.h"
#include "support/comma_locale.h"

namespace korvanel {
namespace {

using test::DocTest;

// The texts of one table row, column 1 first, "" for empty cells, up to the last column used.
std::vector<std::string> RowTexts(const TableLayout& layout, int row) {
  // Each column starts as "", so a column without a cell in this row reads as empty. The cell
  // columns must lie in 1..columnCount, as they index the vector without a check.
  std::vector<std::string> texts(static_cast<std::size_t>(layout.columnCount));
  for (const TableCell& cell : layout.cells) {
    if (cell.row == row) texts[cell.column - 1] = cell.text;
  }
  return texts;
}

class TableLayoutTest : public DocTest {
 protected:
  void SolveCamera(int image) {
    CameraRecord& c = doc.cameras[image - 1];
    // In table order: three angles, three translation components, c, k1 and k2. The last two
    // values, 480 and 640, do not appear in the camera row.
    c = {10.5, -20.25, 30, 0.001, -0.002, 0.5, 1234.5678, 1e-7, -2e-13, 480, 640};
    CameraRecord& s = doc.cameraSigmas[image - 1];
    s = {0.01, 0.02, 0.03, 1e-5, 2e-5, 3e-5, 1.5, 0, 0, 0, 0};
  }
};

TEST_F(TableLayoutTest, AFreshProjectShowsOnlyTheCoordinateHeader) {
  const TableLayout layout = LayOutTable(doc);
  // Only X, Y and Z get a cell; the number column has no header cell at all, which RowTexts shows
  // as "".
  ASSERT_EQ(layout.cells.size(), 3u);
  EXPECT_EQ(RowTexts(layout, 1), (std::vector<std::string>{"", "X", "Y", "Z"}));
  for (const TableCell& cell : layout.cells) EXPECT_EQ(cell.alignment, CellAlignment::kCentre);
  // Sizes are columns * 130 + 1 and rows * 20 + 1: here 4 * 130 + 1 = 521 and 1 * 20 + 1 = 21.
  EXPECT_EQ(layout.contentWidth, 521);
  EXPECT_EQ(layout.contentHeight, 21);

  // Nothing shown: one column, no row.
  doc.settings.tableShowCoordinates = 0;
  const TableLayout none = LayOutTable(doc);
  EXPECT_TRUE(none.cells.empty());
  EXPECT_EQ(none.contentWidth, 131);
  EXPECT_EQ(none.contentHeight, 1);
}

TEST_F(TableLayoutTest, CamerasWithoutSolutionLeaveAnEmptyRowBeforeTheCoordinates) {
  UseImages(2);
  doc.settings.tableShowCameras = 1;
  const TableLayout layout = LayOutTable(doc);
  EXPECT_EQ(RowTexts(layout, 1), (std::vector<std::string>{"", "alpha", "beta", "gamma", "X0", "Y0",
                                                           "Z0", "c", "k1", "k2"}));
  EXPECT_EQ(RowTexts(layout, 2), std::vector<std::string>(10));
  EXPECT_EQ(RowTexts(layout, 3),
            (std::vector<std::string>{"", "X", "Y", "Z", "", "", "", "", "", ""}));
  EXPECT_EQ(layout.contentWidth, 130 * 10 + 1);
  EXPECT_EQ(layout.contentHeight, 20 * 3 + 1);

  doc.settings.tableShowPrecision = 1;
  const TableLayout precise = LayOutTable(doc);
  // The number column plus nine parameters, each followed by its precision: 1 + 9 * 2 = 19.
  EXPECT_EQ(precise.columnCount, 19);
  const std::vector<std::string> header = RowTexts(precise, 1);
  EXPECT_EQ(header[1], "alpha");
  // The two bytes are the plus-minus sign in UTF-8.
  EXPECT_EQ(header[2], "\xC2\xB1");
  EXPECT_EQ(header[17], "k2");
  EXPECT_EQ(header[18], "\xC2\xB1");
  EXPECT_EQ(RowTexts(precise, 3)[6], "\xC2\xB1");  // after "Z"
}

TEST_F(TableLayoutTest, ACameraRowScalesOnlyItsTranslation) {
  UseImages(3);
  SolveCamera(2);  // photograph 1 and 3 unsolved: one row, numbered 2
  // Scale line 1 between points 1 and 2, 0.5 apart in the solver frame, 1000 mm: s = 2000.
  doc.SetWorldPoint(1, 0, 0, 0, 0, 0, 0);
  doc.SetWorldPoint(2, 0.5, 0, 0, 0, 0, 0);
  doc.AddLine(1, 2);
  doc.scaleLine = 1;
  doc.scaleLength = 1000;
  ASSERT_EQ(doc.ScaleFactor(), 2000.0);
  doc.settings.tableShowCameras = 1;
  doc.settings.tableShowCoordinates = 0;
  doc.settings.tableShowPrecision = 1;
  const TableLayout layout = LayOutTable(doc);
  EXPECT_EQ(layout.rowCount, 3);  // header, camera 2, the empty row
  // With s = 2000 the translation 0.001, -0.002, 0.5 becomes 2, -4, 1000, and its precisions 1e-5,
  // 2e-5, 3e-5 become 0.02, 0.04, 0.06. Angles, c, k1 and k2 stay unscaled; 1234.5678 shows as
  // 1235 because of the four significant digits.
  EXPECT_EQ(RowTexts(layout, 2),
            (std::vector<std::string>{"2", "10.5", "0.01", "-20.25", "0.02", "30", "0.03", "2",
                                      "0.02", "-4", "0.04", "1000", "0.06", "1235", "1.5", "1e-07",
                                      "0", "-2e-13", "0"}));
  for (const TableCell& cell : layout.cells) {
    if (cell.row == 2) {
      EXPECT_EQ(cell.alignment, CellAlignment::kDecimalPoint);
    }
  }
  EXPECT_EQ(layout.contentHeight, 20 * 3 + 1);
}

TEST_F(TableLayoutTest, CoordinatesAreInTheModelFrameScaledWithUnrotatedPrecisions) {
  // The frame from the X axis 7 -> 9 and the Y axis 7 -> 12 moves point 7 to the origin.
  doc.SetWorldPoint(7, 1, 1, 1, 0.001, 0.002, 0.003);
  doc.SetWorldPoint(9, 3, 1, 1, 0, 0, 0);
  doc.SetWorldPoint(12, 1, 2, 1, 0, 0, 0);
  doc.SetWorldPoint(4, 2, 3, 4, 0, 0, 0);
  doc.highestPointNumber = 12;
  doc.settings.tableShowPrecision = 1;

  // Without axes the frame is the initial one, Z negated and a translation by (1, 1, 1);
  // s = 1000.
  TableLayout layout = LayOutTable(doc);
  EXPECT_EQ(layout.rowCount, 5);  // rows follow each other; unsolved numbers are skipped
  EXPECT_EQ(RowTexts(layout, 2),
            (std::vector<std::string>{"4", "3000", "0", "4000", "0", "-3000", "0"}));
  EXPECT_EQ(RowTexts(layout, 3),
            (std::vector<std::string>{"7", "2000", "1", "2000", "2", "0", "3"}));
  EXPECT_EQ(RowTexts(layout, 5)[0], "12");

  doc.AddLine(7, 9);
  doc.AddLine(7, 12);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  layout = LayOutTable(doc);
  const std::vector<std::string> origin = RowTexts(layout, 3);
  for (int column : {1, 3, 5}) EXPECT_NEAR(std::stod(origin[column]), 0.0, 1e-9) << column;
  EXPECT_EQ(origin[2], "1");
  EXPECT_EQ(origin[4], "2");
  EXPECT_EQ(origin[6], "3");
  EXPECT_EQ(RowTexts(layout, 4)[1], "2000");
  EXPECT_EQ(RowTexts(layout, 5)[3], "1000");
}

// The window's columns: the largest value's four digits set the decimals of all; a column of very
// large or very small values has exponents throughout.
TEST(TableColumnFormat, TheLargestValueDecidesForTheColumn) {
  const struct {
    std::vector<double> values;
    std::vector<std::string> texts;
  } cases[] = {
      {{12.5, 123.4, -0.04}, {"12.5", "123.4", "0.0"}},
      {{1234.5678, 2.0}, {"1235", "2"}},
      {{0.0123, 0.5, 0.00049}, {"0.0123", "0.5000", "0.0005"}},
      {{1e-7, -2e-8}, {"1.000e-07", "-2.000e-08"}},
      {{12345678.0, 1.0}, {"1.235e+07", "1.000e+00"}},
      {{0.0, 1e-40}, {"0", "0"}},
      {{std::numeric_limits<double>::infinity(), 3.25}, {"inf", "3.250"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTableColumn(c.values, 4), c.texts) << c.texts[0];
}

// Digits 7 wide, the point 3, as a small screen font roughly has them.
int FakeWidth(std::string_view text) {
  int w = 0;
  for (char c : text) w += c == '.' ? 3 : 7;
  return w;
}

TEST(TableTextTest, DecimalPointsMeetInTheMiddleOfTheCell) {
  TableLayout grid;
  grid.columnCount = 3;
  grid.columnEdges = {0, 130, 260, 390};
  const CellRect cell = CellRectangle(grid, 2, 3);
  EXPECT_EQ(cell.left, 260);
  EXPECT_EQ(cell.top, 20);
  EXPECT_EQ(cell.right, 390);
  EXPECT_EQ(cell.bottom, 40);
  // "12.5" puts its point, "1234" its end, at x = 325.
  const auto width = FakeWidth;
  for (const std::string text : {"12.5", "1234", "-0.5", "1e+40"}) {
    const std::string_view before = TextBeforePoint(text);
    const int x = CellTextX(cell, CellAlignment::kDecimalPoint, width(text), width(before));
    EXPECT_EQ(x + width(before), 325) << text;
  }
  EXPECT_EQ(TextBeforePoint("12.5.6"), "12");
  EXPECT_EQ(CellTextX(cell, CellAlignment::kLeft, 50, 0), 261);
  EXPECT_EQ(CellTextX(cell, CellAlignment::kRight, 50, 0), 339);
  EXPECT_EQ(CellTextX(cell, CellAlignment::kCentre, 51, 0), 300);
  EXPECT_EQ(CellTextY(cell, 15), 23);
}

TEST(TableTextTest, ValuesPrintAsPrintfDoesInAnyLocaleWithoutTinyOrNegativeZeros) {
  const test::CommaLocale comma;
  constexpr int kFixed = -1;  // digits: the decimals follow
  const struct {
    double value;
    int digits;  // significant digits, or kFixed
    int decimals;
    const char* text;
  } cases[] = {
      // "%.4g", the viewer's default.
      {12.5, 4, 0, "12.5"},
      {1234.0, 4, 0, "1234"},
      {12345.0, 4, 0, "1.234e+04"},
      {0.00012, 4, 0, "0.00012"},
      {1e40, 4, 0, "1e+40"},
      {2.00049, 4, 0, "2"},
      {1234.5, 4, 0, "1234"},
      {1235.5, 4, 0, "1236"},
      {-2e-13, 4, 0, "-2e-13"},
      {1e-30, 4, 0, "1e-30"},  // the smallest value that still counts
      {1.794e-43, 4, 0, "0"},
      {-9.9e-31, 4, 0, "0"},
      {-0.0, 4, 0, "0"},
      // "%.6g", the rest of a CSV.
      {11690.123456, 6, 0, "11690.1"},
      {0.0123456789, 6, 0, "0.0123457"},
      {-1.794e-43, 6, 0, "0"},
      {1.5e-30, 6, 0, "1.5e-30"},
      // "%.6f", a CSV's coordinates, and the viewer's decimals.
      {11690.123456, kFixed, 6, "11690.123456"},
      {-6548.0000004, kFixed, 6, "-6548.000000"},
      {1e-30, kFixed, 6, "0.000000"},
      {-1.794e-43, kFixed, 6, "0.000000"},
      {-0.0, kFixed, 6, "0.000000"},
      {-4e-7, kFixed, 6, "0.000000"},  // rounds to zero: no sign
      {-6e-7, kFixed, 6, "-0.000001"},
      {1234.5678, kFixed, 3, "1234.568"},
      {-0.0004, kFixed, 3, "0.000"},
      {-0.4, kFixed, 1, "-0.4"},
      {1e20, kFixed, 1, "100000000000000000000.0"},
  };
  for (const auto& c : cases) {
    const std::string text = c.digits == kFixed ? FormatTableFixed(c.value, c.decimals)
                                                : FormatTableValue(c.value, c.digits);
    EXPECT_EQ(text, c.text) << c.value << " " << c.digits << " " << c.decimals;
  }
  EXPECT_EQ(FormatTableValue(12345.0), "1.234e+04");  // four digits unless told otherwise
  // The largest value has all its 309 digits.
  const std::string largest = FormatTableFixed(-std::numeric_limits<double>::max(), 6);
  EXPECT_EQ(largest.size(), 1u + 309u + 7u);
  EXPECT_EQ(largest.substr(0, 5), "-1797");
}

TEST(TableTextTest, TheViewerTakesWholeDecimalsFromZeroToSix) {
  const struct {
    double setting;
    int decimals;
  } cases[] = {{0, 0},
               {1, 1},
               {3, 3},
               {6, 6},
               {0.4, 0},
               {2.5, 3},
               {5.6, 6},
               {9, 6},
               {1e300, 6},
               {-1, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    ProjectSettings settings;
    settings.tableDecimals = c.setting;
    const TableNumberFormat format = ViewerNumberFormat(settings);
    EXPECT_EQ(format.coordinateDecimals, c.decimals) << c.setting;
    EXPECT_EQ(format.significantDigits, 4) << c.setting;
  }
}

TEST(TableTextTest, ColumnsWidenOnlyWhereATextWouldMeetTheirBorder) {
  TableLayout layout;
  layout.columnCount = 4;
  layout.columnEdges = {0, 130, 260, 390, 520};
  layout.contentWidth = 521;
  layout.cells = {{1, 2, "X", CellAlignment::kCentre},
                  {2, 1, "1", CellAlignment::kDecimalPoint},
                  {2, 2, "-1.234e+04", CellAlignment::kDecimalPoint},
                  {2, 3, "123456789.123456", CellAlignment::kDecimalPoint},   // 63 left of "."
                  {2, 4, "1234567890.123456", CellAlignment::kDecimalPoint},  // 70 left of "."
                  {3, 3, "0.5", CellAlignment::kDecimalPoint}};
  FitTableColumns(layout, FakeWidth);
  // Column 4 needs 70 + 2 each side of its middle; column 3 just fits.
  EXPECT_EQ(layout.columnEdges, (std::vector<int>{0, 130, 260, 390, 534}));
  EXPECT_EQ(layout.contentWidth, 535);
  const CellRect wide = CellRectangle(layout, 2, 4);
  const int before = FakeWidth("1234567890");
  const int x =
      CellTextX(wide, CellAlignment::kDecimalPoint, FakeWidth("1234567890.123456"), before);
  EXPECT_EQ(x + before, (390 + 534) / 2);
  EXPECT_EQ(x, wide.left + 2);

  // A wide column in the middle moves the ones after it; a centred text fits as a whole.
  layout.cells = {{1, 2, std::string(20, '9'), CellAlignment::kCentre},
                  {1, 3, "1", CellAlignment::kDecimalPoint}};
  layout.columnEdges = {0, 130, 260, 390, 520};
  FitTableColumns(layout, FakeWidth);
  EXPECT_EQ(layout.columnEdges, (std::vector<int>{0, 130, 274, 404, 534}));
}

TEST_F(TableLayoutTest, DecimalsFixOnlyTheCoordinatesInMillimetres) {
  UseImages(1);
  SolveCamera(1);
  doc.cameras[0].alpha = 1.794e-43;  // what a solver leaves of a zero
  doc.SetWorldPoint(3, 10.690123456, 0.25, 0, 0.00000123456, 0.002, 0);
  doc.highestPointNumber = 3;
  doc.settings.tableShowCameras = 1;
  doc.settings.tableShowPrecision = 1;
  // s = 1000 without a scale line; the initial frame adds 1 to every coordinate.

  doc.settings.tableDecimals = 3;
  const TableLayout viewer = LayOutTable(doc);
  EXPECT_EQ(RowTexts(viewer, 2),
            (std::vector<std::string>{"1", "0", "0.01", "-20.25", "0.02", "30", "0.03", "1.000",
                                      "0.01", "-2.000", "0.02", "500.000", "0.03", "1235", "1.5",
                                      "1e-07", "0", "-2e-13", "0"}));
  std::vector<std::string> point = RowTexts(viewer, 5);
  point.resize(7);
  EXPECT_EQ(point, (std::vector<std::string>{"3", "11690.123", "0.001235", "1250.000", "2",
                                             "1000.000", "0"}));

  const TableLayout full = LayOutTable(doc, kFullPrecisionFormat);
  EXPECT_EQ(RowTexts(full, 2)[1], "0");
  EXPECT_EQ(RowTexts(full, 2)[7], "1.000000");
  EXPECT_EQ(RowTexts(full, 2)[13], "1234.57");
  point = RowTexts(full, 5);
  EXPECT_EQ(point[1], "11690.123456");
  EXPECT_EQ(point[2], "0.00123456");
  EXPECT_EQ(point[3], "1250.000000");

  // The default is the four digits everywhere, and the columns keep their width.
  doc.settings.tableDecimals = 0;
  const TableLayout plain = LayOutTable(doc);
  EXPECT_EQ(RowTexts(plain, 2)[7], "1");
  EXPECT_EQ(RowTexts(plain, 5)[1], "1.169e+04");
  EXPECT_EQ(plain.contentWidth, 130 * 19 + 1);
  EXPECT_EQ(plain.columnEdges.size(), 20u);
}

}  // namespace
}  // namespace korvanel

/*
 * Checks how a project is turned into a table of positioned text cells, and how those texts are
 * formatted and placed. The fixture tests fill in solved cameras and points, switch parts of the
 * table on through the settings, lay the table out and read it back row by row. The remaining
 * tests call the cell geometry and number formatting directly, without a project. Rows and columns
 * count from 1, and a cell is 130 wide and 20 high.
 */
#include "model/table_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/comma_locale.h"
#include "model/doc_fixture.h"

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

  // Without axes the frame is the initial one, a translation by (1, 1, 1); s = 1000.
  TableLayout layout = LayOutTable(doc);
  EXPECT_EQ(layout.rowCount, 5);  // rows follow each other; unsolved numbers are skipped
  // Point 4 at (2, 3, 4) moves to (3, 4, 5) and is then multiplied by 1000. It comes first because
  // rows follow the point number, not the order in which the points were set.
  EXPECT_EQ(RowTexts(layout, 2),
            (std::vector<std::string>{"4", "3000", "0", "4000", "0", "5000", "0"}));
  EXPECT_EQ(RowTexts(layout, 3),
            (std::vector<std::string>{"7", "2000", "1", "2000", "2", "2000", "3"}));
  EXPECT_EQ(RowTexts(layout, 5)[0], "12");

  doc.AddLine(7, 9);
  doc.AddLine(7, 12);
  doc.SetXAxisLine(1);
  doc.SetYAxisLine(2);
  layout = LayOutTable(doc);
  const std::vector<std::string> origin = RowTexts(layout, 3);
  // Compared as numbers, since rounding in the frame transformation may leave a tiny value or a
  // minus sign instead of a plain "0".
  for (int column : {1, 3, 5}) EXPECT_NEAR(std::stod(origin[column]), 0.0, 1e-9) << column;
  // The precisions are the same as before the axes were chosen: they are scaled by 1000 but do not
  // follow the change of frame.
  EXPECT_EQ(origin[2], "1");
  EXPECT_EQ(origin[4], "2");
  EXPECT_EQ(origin[6], "3");
  // Point 9 lies 2 from point 7 along the X axis and point 12 lies 1 along the Y axis, hence 2000
  // and 1000.
  EXPECT_EQ(RowTexts(layout, 4)[1], "2000");
  EXPECT_EQ(RowTexts(layout, 5)[3], "1000");
}

TEST(TableTextTest, DecimalPointsMeetInTheMiddleOfTheCell) {
  const CellRect cell = CellRectangle(2, 3);
  EXPECT_EQ(cell.left, 260);
  EXPECT_EQ(cell.top, 20);
  EXPECT_EQ(cell.right, 390);
  EXPECT_EQ(cell.bottom, 40);
  // Digits 7 wide, the point 3: "12.5" puts its point, "1234" its end, at x = 325.
  auto width = [](std::string_view text) {
    int w = 0;
    for (char c : text) w += c == '.' ? 3 : 7;
    return w;
  };
  for (const std::string text : {"12.5", "1234", "-0.5", "1e+40"}) {
    const std::string_view before = TextBeforePoint(text);
    // For "12.5" the part before the point is 14 wide, so x = 325 - 14 = 311. A text without a
    // point counts as a whole: "1234" is 28 wide and starts at 297.
    const int x = CellTextX(cell, CellAlignment::kDecimalPoint, width(text), width(before));
    EXPECT_EQ(x + width(before), 325) << text;
  }
  EXPECT_EQ(TextBeforePoint("12.5.6"), "12");
  // Left and right alignment keep one pixel from the cell edge: 260 + 1 = 261 and 390 - 1 - 50 =
  // 339.
  EXPECT_EQ(CellTextX(cell, CellAlignment::kLeft, 50, 0), 261);
  EXPECT_EQ(CellTextX(cell, CellAlignment::kRight, 50, 0), 339);
  // An odd remainder goes to the higher pixel: the exact centred positions 299.5 here and 22.5
  // below become 300 and 23.
  EXPECT_EQ(CellTextX(cell, CellAlignment::kCentre, 51, 0), 300);
  EXPECT_EQ(CellTextY(cell, 15), 23);
}

TEST(TableTextTest, ValuesPrintAsPercentPointFourGInAnyLocale) {
  const test::CommaLocale comma;
  const struct {
    double value;
    const char* text;
  } cases[] = {{12.5, "12.5"},       {1234.0, "1234"}, {12345.0, "1.234e+04"},
               {0.00012, "0.00012"}, {1e40, "1e+40"},  {-0.0, "-0"},
               {2.00049, "2"},       {1234.5, "1234"}, {1235.5, "1236"}};
  // 1234.5, 1235.5 and 12345 lie exactly halfway between two four-digit results and go to the even
  // last digit: 1234, 1236 and 1.234e+04.
  for (const auto& c : cases) EXPECT_EQ(FormatTableValue(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace korvanel

#include "views/table_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

class TableViewTest : public ::testing::Test {
 protected:
  TableViewTest() {
    doc.AddView(&view);
    view.resize(700, 200);
    view.OnInitialUpdate();
  }

  // The window picture after the drawing has settled the content size.
  QImage Draw() {
    // The first picture is thrown away: drawing it changes the content size (for a fresh project
    // from 100 x 100 to 521 x 21), and pending events run before the picture that counts.
    view.Render();
    QApplication::processEvents();
    return view.Render();
  }

  // The cell's frame as the view lays the table out on the picture.
  CellRect Cell(const QImage& picture, int row, int column) {
    return CellRectangle(LayOutTableFor(doc, QFontMetrics(TableFont(), &picture)), row, column);
  }

  // Leftmost and rightmost x of text ink inside the frame of cell (row, column); -1 when none.
  std::pair<int, int> Ink(const QImage& picture, int row, int column) {
    const CellRect r = Cell(picture, row, column);
    int first = -1, last = -1;
    for (int y = r.top + 1; y < r.bottom; ++y) {
      for (int x = r.left + 1; x < r.right; ++x) {
        if (picture.pixel(x, y) == kWhite) continue;
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
    }
    return {first, last};
  }

  // The order matters: the project is built from the services, and members are destroyed in
  // reverse, so the view goes first and the services last.
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  CTableView view;
};

TEST_F(TableViewTest, AFreshProjectShowsTheCoordinateHeaderCells) {
  EXPECT_EQ(view.contentSize(), QSize(100, 100));
  const QImage picture = Draw();
  EXPECT_EQ(view.contentSize(), QSize(521, 21));
  // Three framed cells from x = 130 to 520 and y = 0 to 20, sharing their borders.
  for (int x : {130, 260, 390, 520}) EXPECT_EQ(picture.pixel(x, 10), kBlack) << x;
  for (int x : {131, 300, 519}) {
    EXPECT_EQ(picture.pixel(x, 0), kBlack) << x;
    EXPECT_EQ(picture.pixel(x, 20), kBlack) << x;
  }
  EXPECT_EQ(picture.pixel(129, 10), kWhite);  // column 1 has no header
  EXPECT_EQ(picture.pixel(521, 10), kWhite);
  EXPECT_EQ(picture.pixel(300, 21), kWhite);
  // Each header centred in its cell.
  for (int column : {2, 3, 4}) {
    const auto [first, last] = Ink(picture, 1, column);
    ASSERT_GE(first, 0) << column;
    const int middle = 130 * column - 65;
    EXPECT_LE(std::abs((first + last) / 2 - middle), 2) << column;
  }

  doc.settings.tableShowCameras = 1;
  doc.UpdateAllViews(nullptr, 0);
  Draw();
  // Ten columns and three rows: 10 x 130 + 1 and 3 x 20 + 1.
  EXPECT_EQ(view.contentSize(), QSize(1301, 61));
}

// One format per column: the digits of the column's largest value, the same decimals for all,
// and every number flush right, so that the points line up.
TEST_F(TableViewTest, NumbersOfAColumnShareOneFormatAndAreRightAligned) {
  // Without a scale s = 1000 and the initial frame adds (1, 1, 1): X = 12.5 and X = 123.4.
  doc.SetWorldPoint(1, -0.9875, 0, 0, 0, 0, 0);
  doc.SetWorldPoint(2, -0.8766, 0, 0, 0, 0, 0);
  doc.highestPointNumber = 2;
  const TableLayout texts = LayOutTable(doc, WindowNumberFormat(doc));
  const auto text = [&](int row, int column) {
    for (const TableCell& cell : texts.cells) {
      if (cell.row == row && cell.column == column) return cell.text;
    }
    return std::string();
  };
  EXPECT_EQ(text(2, 2), "12.5");
  EXPECT_EQ(text(3, 2), "123.4");
  const QImage picture = Draw();
  EXPECT_EQ(view.contentSize(), QSize(521, 61));
  const auto [shortFirst, shortLast] = Ink(picture, 2, 2);  // "12.5"
  const auto [longFirst, longLast] = Ink(picture, 3, 2);    // "123.4"
  ASSERT_GE(shortFirst, 0);
  ASSERT_GE(longFirst, 0);
  EXPECT_GE(shortLast, 260 - 6);
  EXPECT_LE(std::abs(shortLast - longLast), 1);
  EXPECT_LT(longFirst, shortFirst);
  // Column 1 holds the point numbers the same way.
  EXPECT_GE(Ink(picture, 2, 1).second, 130 - 6);

  // With a scale the coordinates have fixed decimals in millimetres.
  doc.SetWorldPoint(3, 0, 0, 0, 0, 0, 0);
  doc.highestPointNumber = 3;
  doc.AddLine(1, 3);
  doc.scaleLine = 1;
  doc.scaleLength = 100.0;
  ASSERT_TRUE(doc.HasUsableScaleLine());
  EXPECT_EQ(WindowNumberFormat(doc).coordinateDecimals, kScaledDecimals);
}

TEST_F(TableViewTest, AColumnWidensForLongDecimalsAndKeepsItsNumbersRightAligned) {
  // X = 12345678901.5 mm: eleven digits and six decimals overflow a column of 130.
  doc.SetWorldPoint(1, 12345677.9005, 0, 0, 0, 0, 0);
  doc.SetWorldPoint(2, 0.234, 0, 0, 0, 0, 0);
  doc.highestPointNumber = 2;
  doc.settings.tableDecimals = 6;
  QImage picture = Draw();
  const CellRect wide = Cell(picture, 2, 2);
  EXPECT_EQ(wide.left, 130);
  EXPECT_GT(wide.right, 260);
  EXPECT_EQ(view.contentSize(), QSize(wide.right + 261, 61));
  // The next column moved along, as wide as before; the borders are drawn where the layout says.
  EXPECT_EQ(Cell(picture, 2, 3).left, wide.right);
  EXPECT_EQ(Cell(picture, 2, 3).right, wide.right + 130);
  EXPECT_EQ(picture.pixel(wide.right, 30), kBlack);
  // No border where the column ended before: x = 260 is not black all the way down row 2.
  bool border = true;
  for (int y = 21; y < 40; ++y) border = border && picture.pixel(260, y) == kBlack;
  EXPECT_FALSE(border);
  // The long text stands clear of both borders; the short one ends where it ends.
  const auto [longFirst, longLast] = Ink(picture, 2, 2);
  ASSERT_GE(longFirst, 0);
  EXPECT_GT(longFirst, wide.left + 1);
  EXPECT_LT(longLast, wide.right - 1);
  const auto [shortFirst, shortLast] = Ink(picture, 3, 2);  // "1234.000000"
  EXPECT_GT(shortFirst, longFirst + 30);
  EXPECT_LE(std::abs(shortLast - longLast), 1);

  // Back to four digits: the column is back to its width.
  doc.settings.tableDecimals = 0;
  doc.UpdateAllViews(nullptr, 0);
  picture = Draw();
  EXPECT_EQ(view.contentSize(), QSize(521, 61));
  EXPECT_EQ(Cell(picture, 2, 2).right, 260);
}

TEST_F(TableViewTest, ScrollKeysMoveTheTableAndOtherKeysGoOnWithoutAMessage) {
  for (int p = 1; p <= 60; ++p) doc.SetWorldPoint(p, p, 2 * p, 3 * p, 0, 0, 0);
  doc.highestPointNumber = 60;
  doc.settings.tableShowCameras = 1;
  doc.UpdateAllViews(nullptr, 0);
  Draw();
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
  };
  press(Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  press(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
  press(Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  // A letter, or Ctrl alone, is the window's: shortcuts stay with it.
  EXPECT_FALSE(press(Qt::Key_A));
  EXPECT_FALSE(press(Qt::Key_Control, Qt::ControlModifier));
  EXPECT_TRUE(services.prompts.MessageTexts().empty());
}

TEST_F(TableViewTest, PrintsThroughThePrinter) {
  doc.SetWorldPoint(1, 1, 2, 3, 0, 0, 0);
  doc.highestPointNumber = 1;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("table.pdf"));
  ASSERT_TRUE(PrintTable(doc, printer));
  EXPECT_GT(QFileInfo(dir.filePath("table.pdf")).size(), 500);
  CommandState state;
  EXPECT_TRUE(view.OnUpdateCommand(57607, state));
  EXPECT_TRUE(state.enabled);
  // False means that the view does not handle the command at all, which is different from handling
  // it and reporting it disabled.
  EXPECT_FALSE(view.OnUpdateCommand(32786, state));
}

TEST_F(TableViewTest, ThePrintedPageShowsEveryCell) {
  doc.SetWorldPoint(1, 1, 2, 3, 0, 0, 0);
  doc.SetWorldPoint(2, 4, 5, 6, 0, 0, 0);
  doc.highestPointNumber = 2;
  QImage page(800, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  int pages = 1;
  PaintTablePages(doc, painter, page, 96, [&] { ++pages; });
  painter.end();
  EXPECT_EQ(pages, 1);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  const TableLayout layout = LayOutTableFor(doc, QFontMetrics(font, &page));
  ASSERT_EQ(layout.rowCount, 3);
  // Ink inside every cell that holds a text: the header, the numbers and the coordinates.
  for (const TableCell& cell : layout.cells) {
    if (cell.text.empty()) continue;
    const CellRect r = CellRectangle(layout, cell.row, cell.column);
    int ink = 0;
    for (int y = r.top + 2; y < r.bottom - 1; ++y)
      for (int x = r.left + 2; x < r.right - 1; ++x) ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 3) << "row " << cell.row << " column " << cell.column << " '" << cell.text
                      << "'";
  }
}

}  // namespace
}  // namespace korvanel

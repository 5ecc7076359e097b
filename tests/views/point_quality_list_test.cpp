#include "views/point_quality_list.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "views/tool_fixture.h"

namespace korvanel::test {
namespace {

class PointQualityListTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    doc.SetPoint(1, 1, 100.0, 100.0);
    doc.SetPoint(2, 1, 120.0, 100.0);
    doc.SetPoint(1, 2, 900.0, 700.0);  // far down right: selecting it must scroll
    doc.SetPoint(1, 3, 300.0, 200.0);
    doc.SetPoint(2, 3, 310.0, 200.0);
    doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.002, 0.001, 0.003);
    doc.SetWorldPoint(3, 1.0, 0.0, 0.0, 0.0005, 0.004, 0.001);
    list.SetActiveViewSource([this] { return &view; });
    list.ShowDocument(&doc);
  }
  QString Cell(int row, int column) const { return list.Text(row, column); }

  PointQualityList list;
};

// The residuals are in pixels; the precisions in millimetres once a scale line gives them.
TEST_F(PointQualityListTest, HeadersNameTheirUnits) {
  const auto headers = [this] {
    std::vector<std::string> texts;
    for (int k = 2; k <= 5; ++k)
      texts.push_back(list.table().model()->headerData(k, Qt::Horizontal).toString().toStdString());
    return texts;
  };
  EXPECT_EQ(headers(),
            (std::vector<std::string>{"Largest residual (px)", "\u03c3X (model units)",
                                      "\u03c3Y (model units)", "\u03c3Z (model units)"}));
  doc.AddLine(1, 3);
  doc.scaleLine = 1;
  doc.scaleLength = 500.0;
  ASSERT_TRUE(doc.HasUsableScaleLine());
  list.Refresh();
  EXPECT_EQ(headers(), (std::vector<std::string>{"Largest residual (px)", "\u03c3X (mm)",
                                                 "\u03c3Y (mm)", "\u03c3Z (mm)"}));
}

TEST_F(PointQualityListTest, RowsHoldTheFiguresAndSortByAnyColumn) {
  ASSERT_EQ(list.table().model()->rowCount(), 3);
  // Point order first; the photograph counts, and sigmas scaled as the table shows them.
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 1), "2");
  EXPECT_EQ(Cell(0, 3), QString::number(doc.ScaleFactor() * 0.002, 'g', 4));
  EXPECT_EQ(Cell(1, 1), "1");
  EXPECT_EQ(Cell(1, 3), "");  // point 2 is not solved

  // A mark the calculation found probably wrong shows where it is.
  doc.suspectMarks = {{3, 2, 12.5, 3.0, 0.5}};
  list.Refresh();
  EXPECT_EQ(Cell(2, 6), "on photograph 2");
  EXPECT_EQ(Cell(0, 6), "");
  EXPECT_EQ(list.table().model()->headerData(6, Qt::Horizontal).toString(), "Probably wrong");

  list.SortBy(PointQualityColumn::kSigmaY);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(1, 0), "3");
  EXPECT_EQ(Cell(2, 0), "2");                // absent values last
  list.SortBy(PointQualityColumn::kSigmaY);  // the same column again reverses
  EXPECT_EQ(Cell(0, 0), "3");
  EXPECT_EQ(Cell(1, 0), "1");
  EXPECT_EQ(Cell(2, 0), "2");

  // The header click sorts the same way.
  list.table().horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(Cell(0, 0), "2");

  // A refresh after the figures change keeps the chosen order.
  doc.SetPoint(1, 4, 500.0, 500.0);
  list.Refresh();
  ASSERT_EQ(list.table().model()->rowCount(), 4);
  EXPECT_EQ(list.entries().front().photographs, 1);
  EXPECT_EQ(list.entries().back().photographs, 2);
}

TEST_F(PointQualityListTest, DoubleClickSelectsThePointAndScrollsToIt) {
  view.selection().points.Select(1);
  view.selection().lines.Select(1);
  list.SortBy(PointQualityColumn::kPoint, true);
  ASSERT_EQ(view.horizontalScrollBar()->value(), 0);
  list.ActivateRow(1);  // point 2 at (900, 700)
  EXPECT_FALSE(view.selection().points.IsSelected(1));
  EXPECT_FALSE(view.selection().lines.IsSelected(1));
  EXPECT_TRUE(view.selection().points.IsSelected(2));
  const QPoint shown = view.ImageToWindow(900.0, 700.0);
  EXPECT_TRUE(view.viewport()->rect().contains(shown)) << shown.x() << "," << shown.y();

  // A view of another project is left alone.
  CKorvanelDoc stranger(services.Get());
  stranger.imageCount = 1;
  stranger.SetPoint(1, 2, 10.0, 10.0);
  list.ShowDocument(&stranger);
  ASSERT_EQ(list.table().model()->rowCount(), 1);
  view.selection().points.Deselect(2);
  list.ActivateRow(0);
  EXPECT_FALSE(view.selection().points.IsSelected(2));
}

}  // namespace
}  // namespace korvanel::test

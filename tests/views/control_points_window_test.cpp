/*
 * Drives the control points window through its tables and CSV calls, without key or mouse events,
 * and compares the document's control set with what was entered. The fixture stores a small
 * control set in the document before the window shows it. Edits typed into table cells reach the
 * document through Apply, while ImportCsv changes it directly. Refused input is checked through
 * the last message the prompt service recorded.
 */
#include "views/control_points_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>

#include "model/control_csv.h"
#include "model/photo_fixture.h"
#include "views/view_fixture.h"

namespace korvanel::test {
namespace {

class ControlPointsWindowTest : public DrawingTest {
 protected:
  void SetUp() override {
    ControlSet set;
    set.points.push_back({1, 10.0, 20.0, 30.0, 2.0, 3.0});
    // A point with a height but no X or Y, to test that coordinates not given show as empty cells.
    ControlPoint height;
    height.point = 4;
    height.z = 7.5;
    height.check = true;
    set.points.push_back(height);
    set.distances.push_back({1, 4, 250.0, 0.5, true, true});
    set.coordinateSystem = "EPSG:32632";
    doc.SetControl(set);
    // Closes the setup's action, so that the Undo in a test returns to this control set and not to
    // the state before it.
    doc.EndUserAction();
    window.ShowDocument(&doc);
  }
  // A cell without an item reads as empty text, so comparing with "" does not tell the two apart.
  QString Cell(const QTableWidget& table, int row, int column) const {
    return table.item(row, column) != nullptr ? table.item(row, column)->text() : QString();
  }
  void Type(QTableWidget& table, int row, int column, const char* text) {
    // The table takes ownership of the new item.
    if (table.item(row, column) == nullptr) table.setItem(row, column, new QTableWidgetItem);
    table.item(row, column)->setText(QString::fromUtf8(text));
  }

  // Destroyed before the inherited document it was given a pointer to.
  ControlPointsWindow window;
  TempDir dir;
};

TEST_F(ControlPointsWindowTest, ShowsTheProjectAndAppliesEditsAsOneStep) {
  QTableWidget& points = window.points();
  ASSERT_EQ(points.rowCount(), 2);
  EXPECT_EQ(Cell(points, 0, 1), "10");
  EXPECT_EQ(Cell(points, 1, 1), "");  // a height point has no X
  EXPECT_EQ(Cell(points, 1, 6), "check");
  EXPECT_EQ(Cell(window.distances(), 0, 2), "250");
  EXPECT_EQ(window.system().text(), "EPSG:32632");

  const ControlSet before = doc.control;
  Type(points, 0, 1, "11.25");
  points.item(1, 7)->setCheckState(Qt::Unchecked);
  Type(window.distances(), 0, 4, "scale");
  ASSERT_TRUE(window.Apply());
  EXPECT_EQ(doc.control.points[0].x, 11.25);
  EXPECT_FALSE(doc.control.points[1].use);
  EXPECT_FALSE(doc.control.distances[0].check);

  EXPECT_EQ(doc.UndoName(), "Set Control Points");
  const ControlSet applied = doc.control;
  doc.Undo();
  // One Undo takes back the edits to both tables, since the whole set is compared.
  EXPECT_EQ(doc.control, before);
  EXPECT_EQ(doc.RedoName(), "Set Control Points");
  doc.Redo();
  EXPECT_EQ(doc.control, applied);
}

// A row that does not read changes nothing, and every such row is named.
TEST_F(ControlPointsWindowTest, BadRowsAreNamedAndNothingChanges) {
  const ControlSet before = doc.control;
  // A decimal comma is refused, not read as 1 or 15. Messages count rows from 1, so table row 0 is
  // "point row 1".
  Type(window.points(), 0, 1, "1,5");
  Type(window.points(), 1, 6, "maybe");
  // The distance ran from point 1 to point 4; now both its ends are point 1.
  Type(window.distances(), 0, 1, "1");
  EXPECT_FALSE(window.Apply());
  EXPECT_EQ(doc.control, before);
  ASSERT_FALSE(services.prompts.messages().empty());
  const std::string shown = services.prompts.messages().back().text;
  EXPECT_NE(shown.find("point row 1: X must be a number in mm, not '1,5'"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("point row 2: the role must be control or check, not 'maybe'"),
            std::string::npos);
  EXPECT_NE(shown.find("distance row 1: "), std::string::npos);
}

TEST_F(ControlPointsWindowTest, ImportsAndExportsTheCsvForm) {
  const std::string csv = dir.File("more.csv");
  // Import merges by point number: 1 is overwritten, 9 is added and 4 stays, which makes three
  // rows.
  WriteText(csv, "point,X,Y,Z\n1,5,6,7\n9,1,2,3\n");
  ASSERT_TRUE(window.ImportCsv(csv));
  ASSERT_EQ(window.points().rowCount(), 3);
  EXPECT_EQ(doc.control.Find(1)->x, 5.0);
  EXPECT_EQ(doc.control.Find(9)->z, 3.0);

  const std::string out = dir.File("out.csv");
  ASSERT_TRUE(window.ExportCsv(out));
  const ControlCsv read = ReadControlCsvText(ReadText(out));
  EXPECT_EQ(read.points, doc.control.points);

  WriteText(csv, "point,X,Y,Z\nx,1,2,3\n");
  EXPECT_FALSE(window.ImportCsv(csv));
  EXPECT_EQ(window.points().rowCount(), 3);
  EXPECT_NE(services.prompts.messages().back().text.find("line 2: the point must be"),
            std::string::npos);
}

}  // namespace
}  // namespace korvanel::test

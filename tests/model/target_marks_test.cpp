/*
 * Checks how targets found on photographs become numbered point marks in a project.
 * PlaceTargetMarks takes one findings entry per photograph, in order, writes marks into the
 * document and returns a report for each photograph. The document remembers which marks came from
 * a search, and that decides whether a later search may move them. The tests also cover undo,
 * numbers past the last point and the project file.
 */
#include "model/target_marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/doc_fixture.h"
#include "model/project_file.h"

namespace korvanel {
namespace {

FoundTarget Target(int id, double x, double y) {
  FoundTarget t;
  t.id = id;
  t.centre = {x, y};
  // The corners run top-left, top-right, bottom-right, bottom-left, with y growing downwards, each
  // 5 pixels from the centre in x and y.
  for (int k = 0; k < 4; ++k)
    t.corners[k] = {x + (k == 1 || k == 2 ? 5 : -5), y + (k >= 2 ? 5 : -5)};
  return t;
}

TargetFindings Findings(std::vector<FoundTarget> targets, int rejected = 0) {
  return TargetFindings{std::move(targets), rejected};
}

class TargetMarksTest : public test::DocTest {
 protected:
  TargetMarksTest() { UseImages(2); }

  std::pair<double, double> At(int image, int point) const {
    double x = 0, y = 0;
    doc.GetPoint(image, point, x, y);
    return {x, y};
  }
};

TEST_F(TargetMarksTest, IdsBecomeNumbersFromTheFirstPointAtCentresOrCorners) {
  const std::vector<TargetFindings> found = {Findings({Target(0, 10, 20), Target(3, 50, 60)}, 4),
                                             Findings({Target(3, 55, 65)})};
  // With centres, the point number is firstPoint + id: marker 3 becomes 101 + 3 = 104 on both
  // photographs, which ties the two marks to one point.
  const std::vector<PhotographTargets> centres = PlaceTargetMarks(doc, found, {.firstPoint = 101});
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(centres[0].ids, (std::vector<int>{0, 3}));
  EXPECT_EQ(centres[0].rejected, 4);
  EXPECT_EQ(centres[0].placed, 2);
  EXPECT_EQ(At(1, 101), std::make_pair(10.0, 20.0));
  EXPECT_EQ(At(1, 104), std::make_pair(50.0, 60.0));
  EXPECT_EQ(At(2, 104), std::make_pair(55.0, 65.0));
  EXPECT_TRUE(doc.IsTargetMark(1, 101));

  // With corners, each id takes four numbers, starting at firstPoint + 4 * id: marker 3 starts at
  // 1 + 12 = 13. Marker 0 has 1 to 4, and 5 stays unset because marker 1 was not found.
  PlaceTargetMarks(doc, found, {.firstPoint = 1, .kind = TargetMarkKind::kCorners});
  // Marker 3's corners are points 13 .. 16, its top-left first.
  EXPECT_EQ(At(1, 13), std::make_pair(45.0, 55.0));
  EXPECT_EQ(At(1, 14), std::make_pair(55.0, 55.0));
  EXPECT_EQ(At(1, 16), std::make_pair(45.0, 65.0));
  EXPECT_TRUE(doc.IsPointSet(1, 1) && doc.IsPointSet(1, 4) && !doc.IsPointSet(1, 5));
}

// A second search moves its own marks; the user's marks stay, also under a target's number,
// and that clash is reported.
TEST_F(TargetMarksTest, ASearchAgainMovesItsOwnMarksAndLeavesHandMadeOnes) {
  doc.SetPoint(1, 7, 1.0, 2.0);  // by hand, another number
  doc.SetPoint(2, 3, 3.0, 4.0);  // by hand, where marker 2 goes
  // Closing the action here keeps the marks made by hand out of the first search's undo step;
  // point 7 must survive both undos below.
  doc.EndUserAction();
  // The default options number centres from 1, so marker 2 becomes point 3.
  PlaceTargetMarks(doc, {Findings({Target(2, 10, 10)}), Findings({Target(2, 11, 11)})}, {});
  const std::vector<PhotographTargets> again =
      PlaceTargetMarks(doc, {Findings({Target(2, 12, 12)}), Findings({Target(2, 13, 13)})}, {});
  EXPECT_EQ(At(1, 3), std::make_pair(12.0, 12.0));
  EXPECT_EQ(At(1, 7), std::make_pair(1.0, 2.0));
  EXPECT_EQ(At(2, 3), std::make_pair(3.0, 4.0));
  EXPECT_FALSE(doc.IsTargetMark(2, 3));
  EXPECT_EQ(again[0].placed, 1);
  EXPECT_TRUE(again[0].handMade.empty());
  // The clash is reported by point number, 3, not by marker id, 2, and does not count as placed.
  EXPECT_EQ(again[1].handMade, (std::vector<int>{3}));
  EXPECT_EQ(again[1].placed, 0);
  // Undo takes back the second search as one action, the first's positions again.
  doc.Undo();
  EXPECT_EQ(At(1, 3), std::make_pair(10.0, 10.0));
  EXPECT_TRUE(doc.IsTargetMark(1, 3));
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(1, 3));
  EXPECT_EQ(At(1, 7), std::make_pair(1.0, 2.0));
  // Redo must bring back the record that a search made the mark, not just its position.
  doc.Redo();
  EXPECT_TRUE(doc.IsTargetMark(1, 3));
}

TEST_F(TargetMarksTest, NumbersBeyondTheLastPointAreReportedNotWrapped) {
  // The numbers would be 4999, 5000 and 5001, and 5000 is the last one allowed. The first two are
  // still placed.
  const std::vector<PhotographTargets> result = PlaceTargetMarks(
      doc, {Findings({Target(0, 1, 1), Target(1, 2, 2), Target(2, 3, 3)})}, {.firstPoint = 4999});
  EXPECT_EQ(result[0].placed, 2);
  EXPECT_EQ(result[0].beyondLast, (std::vector<int>{5001}));
  // The first corner would be 2147483600 + 4 * 40 = 2147483760, more than a 32-bit int can hold,
  // so the range check must not depend on a wrapped sum. All four corners are reported.
  const std::vector<PhotographTargets> huge =
      PlaceTargetMarks(doc, {Findings({Target(40, 1, 1)})},
                       {.firstPoint = 2147483600, .kind = TargetMarkKind::kCorners});
  EXPECT_EQ(huge[0].beyondLast.size(), 4u);
  EXPECT_EQ(huge[0].placed, 0);
}

TEST_F(TargetMarksTest, NothingFoundIsNoUserAction) {
  doc.SetPoint(1, 1, 5.0, 5.0);
  doc.EndUserAction();
  PlaceTargetMarks(doc, {Findings({}), Findings({})}, {});
  // This undo has to reach the mark set by hand; had the empty search recorded an action, the undo
  // would be spent on that and point 1 would remain.
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(1, 1));
}

// Saved and read again, a target mark is still one; a mark moved by hand is the user's.
TEST_F(TargetMarksTest, TargetMarksAreKeptInTheProjectFile) {
  PlaceTargetMarks(doc, {Findings({Target(0, 10, 20), Target(1, 30, 40)})}, {});
  // Deleting the mark and setting it again makes it the user's own, so the file has to keep this
  // difference for each mark.
  doc.DeletePoint(1, 2);
  doc.SetPoint(1, 2, 31.0, 41.0);  // what the image view's move does
  const std::optional<std::string> text = ProjectRecordsText(doc);
  ASSERT_TRUE(text.has_value());
  // Reading into a second document ensures that the marks come from the text and not from what the
  // first one still holds.
  CKorvanelDoc read(services.Get());
  ASSERT_TRUE(ReadProjectRecordsText(read, *text));
  EXPECT_TRUE(read.IsTargetMark(1, 1));
  EXPECT_TRUE(read.IsPointSet(1, 2));
  EXPECT_FALSE(read.IsTargetMark(1, 2));
}

}  // namespace
}  // namespace korvanel

/*
 * Exercises the document's editing operations on points, lines, polygons, axis roles and focal
 * lengths, and the undo and redo that revert them. Undoable edits push records on doc.undoStack,
 * grouped by the value doc.actionCounter has at that moment. Undo takes back the whole newest
 * group, so a test must call EndAction between edits it wants to undo separately, and edits
 * without it in between go back together. Checks read both the visible result (marks, lines,
 * roles) and the stack itself, because a refused edit must leave no record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "doc_fixture.h"
#include "framework/command_ids.h"

namespace korvanel {
namespace {

using test::CountingView;
using test::DocTest;

// Photograph, point, line and polygon numbers count from 1 here, while the document's focal length
// arrays are indexed from 0.
class EditingTest : public DocTest {
 protected:
  // Three slots in use make photograph 4 the first one out of range, which the DeletePoint and
  // SetFocalLengthMm tests rely on.
  void SetUp() override { UseImages(3); }
  // Ends the current user action, as the views do on a mouse or key release.
  void EndAction() { ++doc.actionCounter; }
  // The pair starts as NOT_SET, so a lookup that writes nothing still compares as a definite
  // value.
  std::pair<double, double> At(int image, int point) {
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(image, point, x, y);
    return {x, y};
  }
  LineRecord Line(int n) {
    LineRecord l;
    doc.GetLine(n, l.pointA, l.pointB);
    return l;
  }
};

// The limits are 100 photographs and 5000 point numbers, although only three photographs are in
// use.
TEST_F(EditingTest, SetPointChecksCapacityNotImageCountAndIgnoresBadNumbers) {
  doc.SetPoint(100, 5000, 1.0, 2.0);  // beyond imageCount, still within capacity
  EXPECT_EQ(doc.GetHighestPointNumber(), 5000);
  EXPECT_EQ(doc.marks.At(100, 5000).x, 1.0);
  EXPECT_EQ(doc.undoStack.size(), 1u);

  // The accepted edit above has set the flag; it is cleared so that a mark left by a refused edit
  // would show.
  doc.SetModifiedFlag(false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    int image, point;
    double x, y;
  };
  // Each case breaks one rule: image 0 or 101, point 0 or 5001, a NaN x, an infinite y.
  for (Bad b : {Bad{0, 1, 1, 1}, Bad{101, 1, 1, 1}, Bad{1, 0, 1, 1}, Bad{1, 5001, 1, 1},
                Bad{1, 1, nan, 1}, Bad{1, 1, 1, inf}}) {
    doc.SetPoint(b.image, b.point, b.x, b.y);
  }
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.undoStack.size(), 1u);
  EXPECT_FALSE(doc.IsPointSet(1, 1));
}

// Unlike SetPoint, these operations set the modified flag even when their arguments are refused.
TEST_F(EditingTest, EveryOtherOperationMarksModifiedEvenWhenItChangesNothing) {
  // The flag is cleared before each edit, so a mark left by the one before cannot satisfy the
  // check.
  auto expectMarks = [&](const char* what, auto&& edit) {
    doc.SetModifiedFlag(false);
    edit();
    EXPECT_TRUE(doc.IsModified()) << what;
  };
  expectMarks("DeletePoint out of range", [&] { doc.DeletePoint(4, 1); });
  expectMarks("DeleteLine out of range", [&] { doc.DeleteLine(1); });
  expectMarks("DeletePolygon out of range", [&] { doc.DeletePolygon(1); });
  expectMarks("RenumberPoint of nothing", [&] { doc.RenumberPoint(2, 1); });
  expectMarks("AddLine", [&] { doc.AddLine(1, 2); });
  expectMarks("AddPolygon", [&] { doc.AddPolygon(1, {1, 2, 3, 4}); });
  // Only AddLine and AddPolygon left a record; the refused deletions and the renumbering of
  // nothing gave Undo nothing to revert.
  EXPECT_EQ(doc.undoStack.size(), 2u);
}

// All three edits share one action, so the first Undo reverts them all and the second finds an
// empty stack. The number stays 40 even with no point left.
TEST_F(EditingTest, HighestPointNumberNeverDecreases) {
  doc.SetPoint(1, 40, 1, 1);
  doc.SetPoint(1, 12, 1, 1);
  doc.DeletePoint(1, 40);
  EXPECT_EQ(doc.GetHighestPointNumber(), 40);
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(doc.GetHighestPointNumber(), 40);
}

TEST_F(EditingTest, OverwritingSetPointUndoesToNothingButAMoveUndoesToTheOldPlace) {
  doc.SetPoint(1, 3, 10, 10);
  EndAction();
  doc.SetPoint(1, 3, 20, 20);  // a bare overwrite: its record reverts by deleting
  EndAction();
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(1, 3));

  doc.SetPoint(1, 4, 10, 10);
  EndAction();
  // A drag: delete + set per mouse move, all in one action.
  for (double x : {11.0, 12.0, 13.0}) {
    // Each step records the place it deletes, then the place it sets. Reverting newest first
    // removes 13 and restores 12, removes 12 and restores 11, removes 11 and restores 10, which
    // ends at the place before the drag.
    doc.DeletePoint(1, 4);
    doc.SetPoint(1, 4, x, x);
  }
  EndAction();
  EXPECT_EQ(At(1, 4).first, 13.0);
  doc.Undo();
  EXPECT_EQ(At(1, 4), std::make_pair(10.0, 10.0));
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(1, 4));
  // The first action (set point 3, undone above) was reverted already; the stack still holds it.
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(1, 3));
  EXPECT_TRUE(doc.undoStack.empty());
}

// The record holds NOT_SET coordinates, so reverting it must leave the point unset.
TEST_F(EditingTest, DeletingAPointThatIsNotSetStillRecordsIt) {
  doc.DeletePoint(2, 9);
  ASSERT_EQ(doc.undoStack.size(), 1u);
  EXPECT_EQ(doc.undoStack.back().kind, UndoRecord::kPointDeleted);
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(2, 9));
  EXPECT_EQ(doc.marks.At(2, 9).x, NOT_SET);
}

// Undoing a deletion puts the line back at its number, so that an older record naming a number
// (an added line) still names the line it made.
TEST_F(EditingTest, DeletedLinesMoveUpAndComeBackAtTheirPlace) {
  // Line k starts at point k, so pointA tells which original line now sits at a number.
  for (int k = 1; k <= 5; ++k) doc.AddLine(k, k + 10);
  EndAction();
  // The generation has to change whenever lines shift to other numbers, on the deletion and again
  // on its undo. Only a difference is required, not a step of a certain size.
  const int generation = doc.numberingGeneration();
  doc.DeleteLine(3);
  EndAction();
  EXPECT_EQ(doc.GetLineCount(), 4);
  EXPECT_EQ(Line(3).pointA, 4);
  EXPECT_EQ(Line(4).pointA, 5);
  EXPECT_NE(doc.numberingGeneration(), generation);
  const int deleted = doc.numberingGeneration();
  doc.Undo();
  EXPECT_EQ(doc.GetLineCount(), 5);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(Line(k).pointA, k) << k;
  EXPECT_EQ(Line(3).pointB, 13);
  EXPECT_NE(doc.numberingGeneration(), deleted);

  // Draw 1-2, draw 2-3, delete 1-2, undo twice: 1-2 is back and 2-3 is gone.
  doc.ClearUndo();
  while (doc.GetLineCount() > 0) doc.DeleteLine(1);
  // The loop's deletions are recorded too, and no EndAction follows them. Without this second
  // clear they would share an action with the next AddLine, and the last Undo would bring those
  // lines back.
  doc.ClearUndo();
  doc.AddLine(1, 2);
  EndAction();
  doc.AddLine(2, 3);
  EndAction();
  doc.DeleteLine(1);
  EndAction();
  doc.Undo();
  doc.Undo();
  ASSERT_EQ(doc.GetLineCount(), 1);
  EXPECT_EQ(Line(1).pointA, 1);
  EXPECT_EQ(Line(1).pointB, 2);
  doc.Undo();
  EXPECT_EQ(doc.GetLineCount(), 0);
}

TEST_F(EditingTest, UndoingALineDeletionGivesBackItsScaleAndAxisRoles) {
  for (int k = 1; k <= 5; ++k) doc.AddLine(k, k + 1);
  doc.scaleLine = 3;
  doc.xAxisLine = 3;
  doc.yAxisLine = 4;
  doc.zAxisLine = 1;
  EndAction();
  doc.DeleteLine(3);
  EndAction();
  ASSERT_EQ(doc.scaleLine, 0);
  doc.Undo();
  EXPECT_EQ(doc.scaleLine, 3);
  EXPECT_EQ(doc.xAxisLine, 3);
  EXPECT_EQ(doc.yAxisLine, 4);
  EXPECT_EQ(doc.zAxisLine, 1);
}

TEST_F(EditingTest, DeletingALineKeepsScaleAndAxesOnTheirLines) {
  for (int k = 1; k <= 5; ++k) doc.AddLine(k, k + 1);
  doc.scaleLine = 4;
  doc.xAxisLine = 2;
  doc.yAxisLine = 3;
  doc.zAxisLine = 5;
  doc.DeleteLine(3);
  EXPECT_EQ(doc.scaleLine, 3);
  EXPECT_EQ(doc.xAxisLine, 2);
  EXPECT_EQ(doc.yAxisLine, 0);
  EXPECT_EQ(doc.zAxisLine, 4);
  EXPECT_EQ(Line(doc.scaleLine).pointA, 4);
}

// One line gives one direction: the document refuses it for a second axis, whoever asks.
TEST_F(EditingTest, ALineIsAtMostOneAxis) {
  for (int k = 1; k <= 3; ++k) doc.AddLine(k, k + 1);
  // An empty string means no objection; a refusal returns a sentence naming the axis that holds
  // the line, and changes neither the roles nor the modified flag.
  EXPECT_EQ(doc.SetAxisLine('X', 2), "");
  doc.SetModifiedFlag(false);
  EXPECT_EQ(doc.SetAxisLine('Y', 2), "Line 2 is already the X axis.");
  EXPECT_EQ(doc.SetAxisLine('Z', 2), "Line 2 is already the X axis.");
  EXPECT_EQ(doc.yAxisLine, 0);
  EXPECT_EQ(doc.zAxisLine, 0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.SetAxisLine('X', 2), "");  // the same axis again
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.SetAxisLine('Z', 3), "");
  EXPECT_EQ(doc.SetAxisLine('Y', 3), "Line 3 is already the Z axis.");
  EXPECT_EQ(doc.SetAxisLine('X', 3), "Line 3 is already the Z axis.");
  EXPECT_EQ(doc.SetAxisLine('Y', 1), "");
  EXPECT_EQ(doc.xAxisLine, 2);
  EXPECT_EQ(doc.yAxisLine, 1);
  EXPECT_EQ(doc.zAxisLine, 3);
  EXPECT_TRUE(doc.IsModified());
  // Out of range is ignored, as every operation ignores it.
  EXPECT_EQ(doc.SetAxisLine('X', 9), "");
  EXPECT_EQ(doc.xAxisLine, 2);
}

// Each polygon lies on its own photograph, so the image number identifies it after the shift.
TEST_F(EditingTest, DeletedPolygonsComeBackAtTheirPlace) {
  doc.AddPolygon(1, {1, 2, 3, 4});
  doc.AddPolygon(2, {5, 6, 7, 8});
  doc.AddPolygon(3, {9, 10, 11, 12});
  EndAction();
  doc.DeletePolygon(1);
  EndAction();
  int image = 0;
  std::array<int, 4> corners{};
  doc.GetPolygon(1, image, corners);
  EXPECT_EQ(image, 2);
  doc.Undo();
  doc.GetPolygon(1, image, corners);
  EXPECT_EQ(image, 1);
  EXPECT_EQ(corners, (std::array<int, 4>{1, 2, 3, 4}));
  doc.GetPolygon(3, image, corners);
  EXPECT_EQ(image, 3);
  doc.Undo();
  EXPECT_EQ(doc.GetPolygonCount(), 0);
}

TEST_F(EditingTest, RenumberReplacesTheTargetOnlyWhereTheOldNumberIsSet) {
  doc.SetPoint(1, 3, 1, 1);
  doc.SetPoint(1, 7, 7, 7);
  doc.SetPoint(2, 7, 8, 8);
  doc.SetPoint(3, 3, 9, 9);
  doc.AddLine(3, 4);
  EndAction();
  // The new number comes first, the old one second. Photograph 1 has both points, so 3 replaces 7;
  // photograph 2 has only 7 and keeps it; photograph 3 has only 3, which becomes 7.
  doc.RenumberPoint(7, 3);
  EndAction();
  EXPECT_EQ(At(1, 7), std::make_pair(1.0, 1.0));
  EXPECT_EQ(At(2, 7), std::make_pair(8.0, 8.0));
  EXPECT_EQ(At(3, 7), std::make_pair(9.0, 9.0));
  EXPECT_FALSE(doc.IsPointSet(1, 3));
  EXPECT_FALSE(doc.IsPointSet(3, 3));
  EXPECT_EQ(Line(1).pointA, 3);  // lines keep their numbers

  // One Undo must both move the renumbered points back and restore the point 7 that was replaced
  // on photograph 1.
  doc.Undo();
  EXPECT_EQ(At(1, 3), std::make_pair(1.0, 1.0));
  EXPECT_EQ(At(1, 7), std::make_pair(7.0, 7.0));
  EXPECT_EQ(At(3, 3), std::make_pair(9.0, 9.0));
  EXPECT_FALSE(doc.IsPointSet(3, 7));
}

TEST_F(EditingTest, UndoRevertsOneWholeActionLeavesNoTraceAndRedraws) {
  CountingView view;
  doc.AddView(&view);
  doc.SetPoint(1, 1, 1, 1);
  EndAction();
  doc.SetPoint(1, 2, 2, 2);
  doc.AddLine(1, 2);
  doc.AddPolygon(1, {1, 2, 2, 1});
  EndAction();
  ASSERT_EQ(doc.undoStack.size(), 4u);
  // Three of the four records belong to the newest action; they go together and cause a single
  // redraw.
  doc.Undo();
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(doc.undoStack.size(), 1u);
  EXPECT_TRUE(doc.IsPointSet(1, 1));
  EXPECT_FALSE(doc.IsPointSet(1, 2));
  EXPECT_EQ(doc.GetLineCount(), 0);
  EXPECT_EQ(doc.GetPolygonCount(), 0);

  doc.Undo();
  doc.Undo();  // empty: nothing, no redraw
  EXPECT_EQ(view.updates, 2);
  EXPECT_FALSE(doc.IsPointSet(1, 1));
  // The view is a local that ends before the fixture's document does, so it is taken off the
  // document first.
  doc.RemoveView(&view);
}

TEST_F(EditingTest, RedoRedoesWhatUndoUndidActionByActionUntilTheNextEdit) {
  doc.SetPoint(1, 1, 10, 20);
  doc.SetPoint(1, 2, 30, 40);
  EndAction();
  doc.DeletePoint(1, 1);  // a move, as the pick tool makes it
  doc.SetPoint(1, 1, 15, 25);
  doc.DeletePoint(1, 2);
  doc.AddLine(1, 2);
  EndAction();
  doc.DeleteLine(1);
  EndAction();

  // The two calls revert the line deletion, then the move with its companions, leaving just the
  // first action's points.
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(At(1, 1), std::make_pair(10.0, 20.0));
  EXPECT_EQ(At(1, 2), std::make_pair(30.0, 40.0));
  EXPECT_EQ(doc.GetLineCount(), 0);
  CommandState state;
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kRedo, state));
  EXPECT_TRUE(state.enabled);

  // One action again: the move, the deletion and the line together.
  EXPECT_TRUE(doc.OnCommand(cmd::kRedo));
  EXPECT_EQ(At(1, 1), std::make_pair(15.0, 25.0));
  EXPECT_FALSE(doc.IsPointSet(1, 2));
  ASSERT_EQ(doc.GetLineCount(), 1);
  EXPECT_EQ(Line(1).pointB, 2);
  doc.Redo();
  EXPECT_EQ(doc.GetLineCount(), 0);
  EXPECT_FALSE(doc.CanRedo());

  // What Redo did undoes as one action, and can be redone again.
  doc.Undo();
  EXPECT_EQ(doc.GetLineCount(), 1);
  doc.Undo();
  EXPECT_EQ(At(1, 1), std::make_pair(10.0, 20.0));
  EXPECT_EQ(At(1, 2), std::make_pair(30.0, 40.0));
  doc.Redo();
  EXPECT_EQ(At(1, 1), std::make_pair(15.0, 25.0));

  // A new edit ends the redo list.
  doc.SetPoint(2, 3, 1, 2);
  // The line deletion was still waiting to be redone, so this answer is due to the new edit and
  // not to a list that had run out.
  EXPECT_FALSE(doc.CanRedo());
  doc.OnUpdateCommand(cmd::kRedo, state);
  EXPECT_FALSE(state.enabled);
}

// With sameCamera 0 just the given photograph changes; with 1 the value and its source go to all
// three.
TEST_F(EditingTest, AFocalLengthGoesToEveryPhotographOfTheSameCamera) {
  doc.focalLengthsMm.fill(50.0);
  doc.settings.sameCamera = 0;
  doc.SetModifiedFlag(false);
  doc.SetFocalLengthMm(2, 35.0, FocalSource::kNone);
  EXPECT_EQ(doc.focalLengthsMm[0], 50.0);
  EXPECT_EQ(doc.focalLengthsMm[1], 35.0);
  EXPECT_TRUE(doc.IsModified());
  doc.settings.sameCamera = 1;
  doc.SetFocalLengthMm(3, 28.0, FocalSource::kExifEquivalent);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(doc.focalLengthsMm[k], 28.0) << k;
    EXPECT_EQ(doc.focalSources[k], FocalSource::kExifEquivalent) << k;
  }
  doc.SetFocalLengthMm(4, 99.0, FocalSource::kNone);  // no photograph 4: nothing
  EXPECT_EQ(doc.focalLengthsMm[0], 28.0);
}

TEST_F(EditingTest, UndoAtAFullLineListRestoresItExactly) {
  for (int k = 0; k < MAX_LINES; ++k) doc.AddLine(1, 2);
  EndAction();
  doc.SetPoint(1, 1, 5, 5);
  EndAction();
  doc.DeleteLine(1);
  doc.AddLine(3, 4);  // fills the list again
  EndAction();
  // The added line must go before the deleted one returns, or the full list would have no room for
  // it. The last line is then 1-2 again, not 3-4.
  doc.Undo();
  EXPECT_EQ(doc.GetLineCount(), MAX_LINES);
  EXPECT_EQ(Line(MAX_LINES).pointA, 1);
  ASSERT_FALSE(doc.undoStack.empty());
  EXPECT_EQ(doc.undoStack.back().kind, UndoRecord::kPointSet);
}

TEST_F(EditingTest, ARevertThatMeetsAFullListKeepsTheOlderAction) {
  for (int k = 0; k < MAX_POLYGONS; ++k) doc.AddPolygon(1, {1, 2, 3, 4});
  doc.ClearUndo();
  doc.SetPoint(1, 1, 5, 5);
  EndAction();
  // A deletion whose revert appends to a full list, which records nothing.
  UndoRecord deleted;
  deleted.kind = UndoRecord::kPolygonDeleted;
  // The current counter is one past the SetPoint's, so the handmade record forms an action of its
  // own.
  deleted.action = doc.actionCounter;
  deleted.image = 1;
  doc.undoStack.push_back(deleted);
  doc.Undo();
  EXPECT_EQ(doc.GetPolygonCount(), MAX_POLYGONS);
  // The record is used up although its revert could add nothing, and the SetPoint below it stays.
  // Taking off one more record, as if the revert had written one, would lose that older action.
  ASSERT_EQ(doc.undoStack.size(), 1u);
  EXPECT_EQ(doc.undoStack.back().kind, UndoRecord::kPointSet);
  EXPECT_TRUE(doc.IsPointSet(1, 1));
}

// History ends in two ways here, by undoing the last action and by ClearUndo, and both must
// disable the command.
TEST_F(EditingTest, UndoCommandIsEnabledExactlyWhenThereIsHistory) {
  CommandState state;
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kUndo, state));
  EXPECT_FALSE(state.enabled);
  doc.SetPoint(1, 1, 1, 1);
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kUndo, state));
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(doc.OnCommand(cmd::kUndo));
  EXPECT_FALSE(doc.IsPointSet(1, 1));
  doc.OnUpdateCommand(cmd::kUndo, state);
  EXPECT_FALSE(state.enabled);
  doc.SetPoint(1, 1, 1, 1);
  doc.ClearUndo();
  doc.OnUpdateCommand(cmd::kUndo, state);
  EXPECT_FALSE(state.enabled);
}

TEST_F(EditingTest, CapacitiesAreHardLimitsWithoutCrashing) {
  for (int k = 0; k < MAX_LINES + 3; ++k) doc.AddLine(k, k + 1);
  for (int k = 0; k < MAX_POLYGONS + 3; ++k) doc.AddPolygon(100, {5000, 1, 2, 3});
  EXPECT_EQ(doc.GetLineCount(), MAX_LINES);
  EXPECT_EQ(doc.GetPolygonCount(), MAX_POLYGONS);
  // The three surplus lines and three surplus polygons are refused without leaving records.
  EXPECT_EQ(doc.undoStack.size(), static_cast<std::size_t>(MAX_LINES + MAX_POLYGONS));
  doc.DeleteLine(MAX_LINES);
  doc.DeletePolygon(MAX_POLYGONS);
  doc.DeleteLine(MAX_LINES);  // now out of range
  EXPECT_EQ(doc.GetLineCount(), MAX_LINES - 1);
  // DeletePoint checks the number of photographs in use, unlike SetPoint, so the count is raised
  // to let the deletion reach the last slot.
  doc.imageCount = MAX_IMAGES;
  doc.SetPoint(MAX_IMAGES, MAX_POINT_NUMBER, 1, 1);
  doc.DeletePoint(MAX_IMAGES, MAX_POINT_NUMBER);
  EXPECT_FALSE(doc.IsPointSet(MAX_IMAGES, MAX_POINT_NUMBER));
}

}  // namespace
}  // namespace korvanel

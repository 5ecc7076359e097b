/*
 * Checks a selection kept as numbers from 1 up to a fixed capacity, and the group of three such
 * selections for points, lines and polygons. Numbers go in through Select and Set and are read
 * back through IsSelected, Any, Count and Highest, the last three looking no further than a limit
 * given by the caller. Each test builds its own selection, so no state passes between them.
 */
#include "views/view_selection.h"

#include <gtest/gtest.h>

namespace korvanel::test {
namespace {

TEST(ViewSelectionTest, NumbersOutsideTheCapacityAreNeverSelected) {
  NumberSelection selection(10);
  // 0 and 11 lie just outside the range of 1 to 10, whose two ends are selected further down.
  for (const int number : {0, -1, 11}) {
    selection.Select(number);
    EXPECT_FALSE(selection.IsSelected(number)) << number;
  }
  EXPECT_FALSE(selection.Any(10));
  selection.Select(1);
  selection.Select(10);
  EXPECT_TRUE(selection.IsSelected(1));
  EXPECT_TRUE(selection.IsSelected(10));
  selection.Set(10, false);
  EXPECT_FALSE(selection.IsSelected(10));
}

// What the project uses limits every look and the partial clear; what lies beyond stays.
TEST(ViewSelectionTest, LooksAndClearsStopAtTheNumbersInUse) {
  NumberSelection selection(10);
  for (const int number : {2, 5, 8}) selection.Select(number);
  struct Case {
    int upTo;
    int count, highest;
  };
  // With 2, 5 and 8 selected, a limit of 7 leaves 2 and 5, so the count is 2 and the highest 5.
  // The limit itself is included, an empty look gives 0 as its highest, and 99 acts like the
  // capacity.
  const Case cases[] = {{10, 3, 8}, {7, 2, 5}, {5, 2, 5},  {4, 1, 2},
                        {1, 0, 0},  {0, 0, 0}, {-3, 0, 0}, {99, 3, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(selection.Count(c.upTo), c.count) << c.upTo;
    EXPECT_EQ(selection.Highest(c.upTo), c.highest) << c.upTo;
    EXPECT_EQ(selection.Any(c.upTo), c.count > 0) << c.upTo;
  }
  // The partial clear includes its limit: 5 goes and 8 stays.
  selection.Clear(5);
  EXPECT_FALSE(selection.IsSelected(2));
  EXPECT_FALSE(selection.IsSelected(5));
  EXPECT_TRUE(selection.IsSelected(8));
  selection.Clear();
  EXPECT_FALSE(selection.Any(10));
}

TEST(ViewSelectionTest, ShiftedNumbersDropLinesAndPolygonsButKeepPoints) {
  ViewSelection selection;
  // The highest point and polygon numbers show that the capacities reach their limits.
  selection.points.Select(MAX_POINT_NUMBER);
  selection.lines.Select(3);
  selection.polygons.Select(MAX_POLYGONS);
  selection.DropShiftedNumbers();
  EXPECT_TRUE(selection.points.IsSelected(MAX_POINT_NUMBER));
  EXPECT_FALSE(selection.lines.Any(MAX_LINES));
  EXPECT_FALSE(selection.polygons.Any(MAX_POLYGONS));
  selection.Clear();
  EXPECT_FALSE(selection.points.Any(MAX_POINT_NUMBER));
}

}  // namespace
}  // namespace korvanel::test

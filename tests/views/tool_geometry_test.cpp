#include "views/tool_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvanel {
namespace {

TEST(ToolGeometry, SnapToleranceInImagePixels) {
  EXPECT_EQ(SnapTolerance(10.0, 2.0), 5.0);
  EXPECT_EQ(SnapTolerance(10.0, 0.5), 20.0);
  EXPECT_EQ(SnapTolerance(0.0, 2.0), 0.0);
  EXPECT_EQ(SnapTolerance(std::nan(""), 1.0), 0.0);
  EXPECT_EQ(SnapTolerance(-4.0, 1.0), 0.0);
}

// Marker size 10 at (100, 100): (95 - 25, 95 - 25) .. (105 + 50, 105 + 50), right and bottom
// exclusive.
TEST(ToolGeometry, NewPointRepaintRectLeavesRoomForTheLabel) {
  EXPECT_EQ(NewPointRepaintRect(QPoint(100, 100), 10.0), QRect(70, 70, 85, 85));
  EXPECT_EQ(NewPointRepaintRect(QPoint(100, 100), 3.0), QRect(74, 74, 78, 78));
}

// e = 5; (93, 83) .. (155, 125) from the two mouse positions, stretched to the neighbour at
// (50, 200), then one pixel more on every side.
TEST(ToolGeometry, DragRepaintRectHoldsTheNeighbours) {
  const QPoint neighbours[] = {QPoint(50, 200), QPoint(120, 100)};
  EXPECT_EQ(DragRepaintRect(QPoint(100, 100), QPoint(110, 90), 10.0, neighbours),
            QRect(QPoint(49, 82), QPoint(155, 200)));
  EXPECT_EQ(DragRepaintRect(QPoint(100, 100), QPoint(110, 90), 10.0, {}),
            QRect(QPoint(92, 82), QPoint(155, 125)));
}

TEST(ToolGeometry, DigitRowKeysByX11KeyCodeOrKey) {
  struct Case {
    int key;
    unsigned scanCode;
    bool keypad;
    int photograph;
  };
  const Case cases[] = {
      {Qt::Key_1, 10, false, 1},
      {Qt::Key_Exclam, 10, false, 1},      // Shift+1 on a US layout
      {Qt::Key_Eacute, 11, false, 2},      // 2 on a French layout
      {Qt::Key_NumberSign, 12, false, 3},  // Shift+3
      {Qt::Key_ParenRight, 19, false, 10},
      {Qt::Key_5, 84, true, 0},  // keypad
      {Qt::Key_Q, 24, false, 0},
      {Qt::Key_7, 0, false, 7},  // no key code: the key itself
      {Qt::Key_0, 0, false, 10},
      {Qt::Key_NumberSign, 0, false, 0},
      {Qt::Key_4, 0, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DigitKeyPhotograph(c.key, c.scanCode, c.keypad), c.photograph)
        << c.key << " " << c.scanCode;
  }
}

}  // namespace
}  // namespace korvanel

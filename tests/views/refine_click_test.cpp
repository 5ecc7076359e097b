// The reference tool moves a rough click to where the reference point's pixels fit best.
#include <gtest/gtest.h>

#include <cmath>

#include "views/tool_fixture.h"

namespace korvanel {
namespace {

// Smooth noise: sums of hashed values over growing squares, so a place looks like no other.
unsigned Stone(int x, int y) {
  auto hash = [](int i, int j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h ^ (h >> 15)) & 255u;
  };
  unsigned v = 0;
  for (int cell : {2, 5, 11}) v += hash(x / cell + cell * 1000, y / cell);
  v /= 3;
  return v << 16 | v << 8 | v;
}

constexpr int kShiftX = 4, kShiftY = 3;  // photograph 2 is photograph 1 moved by this

class RefineClickTest : public test::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    SetPhotograph(1, test::MakeRaster(1000, 800, [](int x, int y) { return Stone(x, y); }));
    SetPhotograph(2, test::MakeRaster(
                         1000, 800, [](int x, int y) { return Stone(x - kShiftX, y - kShiftY); }));
    Use(kToolReference);
    Click(view, QPoint(150, 120));
    ASSERT_EQ(doc.referencePoint, 1);
  }
};

TEST_F(RefineClickTest, AClickNearTheFitMovesThereAndSaysHowFar) {
  const QPointF first = ImageOf(1, 1);
  Click(other, QPoint(150 + kShiftX + 2, 120 + kShiftY - 2));
  const QPointF placed = ImageOf(2, 1);
  EXPECT_NEAR(placed.x(), first.x() + kShiftX, 0.2);
  EXPECT_NEAR(placed.y(), first.y() + kShiftY, 0.2);
  EXPECT_EQ(services.status.last().rfind("Moved ", 0), 0u) << services.status.last();
  EXPECT_NE(services.status.last().find(" px to where point 1 fits best. Click point 1 on another"),
            std::string::npos)
      << services.status.last();
}

TEST_F(RefineClickTest, TheOptionOffOrAClickFarAwayKeepsTheClick) {
  doc.settings.refineClicks = 0;
  Click(other, QPoint(150 + kShiftX + 2, 120 + kShiftY - 2));
  const QPointF kept = ImageOf(2, 1);
  EXPECT_EQ(services.status.last().find("Moved"), std::string::npos);

  doc.Undo();
  ASSERT_FALSE(doc.IsPointSet(2, 1));
  doc.settings.refineClicks = 1;
  Click(other, QPoint(150 + kShiftX + 2, 120 + kShiftY - 2));
  EXPECT_NE(ImageOf(2, 1), kept);  // the same click is refined with the option on

  doc.Undo();
  Click(other, QPoint(150 + kShiftX + 20, 120 + kShiftY));
  const QPointF far = ImageOf(2, 1);
  EXPECT_GT(
      std::hypot(far.x() - ImageOf(1, 1).x() - kShiftX, far.y() - ImageOf(1, 1).y() - kShiftY),
      10.0);
}

}  // namespace
}  // namespace korvanel

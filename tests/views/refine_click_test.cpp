// The reference tool moves a rough click to where the reference point's pixels fit best.
#include <gtest/gtest.h>

#include <cmath>

#include "views/stone_rasters.h"

namespace korvanel {
namespace {

using test::kStoneShiftX;
using test::kStoneShiftY;

// Starts each test with point 1 marked on the first photograph and chosen as the reference. The
// same spot on the second photograph lies kStoneShiftX, kStoneShiftY further on, so a test knows
// the best fit exactly and can click a chosen distance from it.
class RefineClickTest : public test::StonePairTest {
 protected:
  void SetUp() override {
    StonePairTest::SetUp();
    Use(kToolReference);
    Click(view, QPoint(150, 120));
    ASSERT_EQ(doc.referencePoint, 1);
  }
};

TEST_F(RefineClickTest, AClickNearTheFitMovesThereAndSaysHowFar) {
  const QPointF first = ImageOf(1, 1);
  Click(other, QPoint(150 + kStoneShiftX + 2, 120 + kStoneShiftY - 2));
  const QPointF placed = ImageOf(2, 1);
  EXPECT_NEAR(placed.x(), first.x() + kStoneShiftX, 0.2);
  EXPECT_NEAR(placed.y(), first.y() + kStoneShiftY, 0.2);
  // rfind with position 0 matches only at the start of the text.
  EXPECT_EQ(services.status.last().rfind("Moved ", 0), 0u) << services.status.last();
  EXPECT_NE(services.status.last().find(" px to where point 1 fits best. Click point 1 on another"),
            std::string::npos)
      << services.status.last();
}

TEST_F(RefineClickTest, TheOptionOffOrAClickFarAwayKeepsTheClick) {
  doc.settings.refineClicks = 0;
  Click(other, QPoint(150 + kStoneShiftX + 2, 120 + kStoneShiftY - 2));
  const QPointF kept = ImageOf(2, 1);
  EXPECT_EQ(services.status.last().find("Moved"), std::string::npos);

  // Takes back the mark on photograph 2 only; the reference mark on photograph 1 has to remain for
  // the next click.
  doc.Undo();
  ASSERT_FALSE(doc.IsPointSet(2, 1));
  doc.settings.refineClicks = 1;
  Click(other, QPoint(150 + kStoneShiftX + 2, 120 + kStoneShiftY - 2));
  EXPECT_NE(ImageOf(2, 1), kept);  // the same click is refined with the option on

  doc.Undo();
  Click(other, QPoint(150 + kStoneShiftX + 20, 120 + kStoneShiftY));
  const QPointF far = ImageOf(2, 1);
  // The click was 20 pixels off the fit. More than 10 must remain, which rules out a jump to the
  // fit without demanding an exact position.
  EXPECT_GT(std::hypot(far.x() - ImageOf(1, 1).x() - kStoneShiftX,
                       far.y() - ImageOf(1, 1).y() - kStoneShiftY),
            10.0);
}

}  // namespace
}  // namespace korvanel

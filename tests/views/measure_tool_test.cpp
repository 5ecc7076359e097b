#include <gtest/gtest.h>

#include "framework/command_ids.h"
#include "views/tool_fixture.h"

namespace korvanel::test {
namespace {

class MeasureToolTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    doc.SetPoint(1, 1, 50.0, 50.0);
    doc.SetPoint(1, 2, 250.0, 50.0);
    doc.SetPoint(1, 3, 150.0, 200.0);
    doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // Offsets of 0.3 and 0.4 put the points 0.5 model units apart, which reads as 500.00 without a
    // scale line.
    doc.SetWorldPoint(2, 0.3, 0.4, 0.0, 0.0, 0.0, 0.0);
    doc.AddLine(1, 2);
    ASSERT_TRUE(doc.OnCommand(cmd::kMeasureTool));
  }
  std::string Status() const { return services.status.last(); }
};

TEST_F(MeasureToolTest, TwoClicksShowTheModelDistance) {
  EXPECT_EQ(doc.currentTool, kToolMeasure);
  Click(view, {52, 49});
  EXPECT_EQ(Status(), "Point 1: click the point to measure to");
  Click(view, {249, 51});
  EXPECT_EQ(Status(), "Point 1 to point 2: 500.00");
  // The chain goes on from point 2; point 3 has no world point.
  Click(view, {150, 200});
  EXPECT_EQ(Status(), "Point 2 to point 3: not calculated");

  // With a scale line of 1000 mm the same distance reads in millimetres.
  Click(view, {150, 200}, Qt::RightButton);
  doc.scaleLine = 1;
  doc.scaleLength = 1000.0;
  Click(view, {50, 50});
  Click(view, {250, 50});
  EXPECT_EQ(Status(), "Point 1 to point 2: 1000.00 mm");
  // Nothing is edited by measuring.
  EXPECT_EQ(doc.lineCount, 1);
  EXPECT_EQ(doc.highestPointNumber, 3);
}

TEST_F(MeasureToolTest, ClickOnALineShowsItsLength) {
  Click(view, {150, 52});
  EXPECT_EQ(Status(), "Line 1 (points 1 and 2): 500.00");
  // Far from everything nothing is said.
  const std::size_t said = services.status.texts().size();
  Click(view, {350, 280});
  EXPECT_EQ(services.status.texts().size(), said);
}

TEST_F(MeasureToolTest, RightClickAndEscEndTheChain) {
  for (const bool escape : {false, true}) {
    Click(view, {50, 50});
    ASSERT_FALSE(view.tool() == nullptr);
    if (escape) {
      SendKey(view, QEvent::KeyPress, Qt::Key_Escape);
    } else {
      Click(view, {300, 250}, Qt::RightButton);
    }
    Click(view, {250, 50});
    // A chain still open would report the distance from point 1 here.
    EXPECT_EQ(Status(), "Point 2: click the point to measure to") << escape;
    // Ends the chain so that the second pass starts afresh.
    Click(view, {300, 250}, Qt::RightButton);
  }
}

TEST_F(MeasureToolTest, ChoosingTheToolResetsEveryView) {
  // Leaves a half-drawn line, a reference point and a selection in the other view, all of which
  // the command must clear.
  Use(kToolLine);
  Click(view, {50, 50});
  ASSERT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 1);
  doc.referencePoint = 2;
  other.selection().points.Select(1);
  ASSERT_TRUE(doc.OnCommand(cmd::kMeasureTool));
  EXPECT_EQ(doc.currentTool, kToolMeasure);
  EXPECT_EQ(doc.referencePoint, 0);
  EXPECT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 0);
  EXPECT_FALSE(other.selection().points.IsSelected(1));
}

}  // namespace
}  // namespace korvanel::test

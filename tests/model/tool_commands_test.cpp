// The tool commands of a project: which tool each selects, their check marks, and what a tool
// change tells the views.
#include <gtest/gtest.h>

#include "framework/command_ids.h"
#include "model/doc_fixture.h"
#include "model/view_hints.h"

namespace korvanel::test {
namespace {

// Records the hint of each update in order of arrival, so a test can check both which hints were
// sent and how many.
class HintView : public View {
 public:
  HintView() : View(ViewKind::Image) {}
  void OnUpdate(View*, long hint) override { hints.push_back(hint); }
  std::vector<long> hints;
};

TEST_F(DocTest, ToolCommandsSelectTheirToolAndCheckIt) {
  HintView view;
  doc.AddView(&view);
  const std::pair<int, int> commands[] = {
      {cmd::kPointTool, kToolPoint},         {cmd::kLineTool, kToolLine},
      {cmd::kReferenceTool, kToolReference}, {cmd::kPolygonTool, kToolPolygon},
      {cmd::kZoomTool, kToolZoom},           {cmd::kMeasureTool, kToolMeasure},
      {cmd::kPickTool, kToolPick},
  };
  // The pick tool is the initial one and stands last in the table, so each command in the loop
  // really changes the tool.
  EXPECT_EQ(doc.currentTool, kToolPick);
  for (const auto& [id, tool] : commands) {
    // A nonzero value beforehand shows that the command itself clears the reference point.
    doc.referencePoint = 9;
    EXPECT_TRUE(doc.OnCommand(id));
    EXPECT_EQ(doc.currentTool, tool);
    EXPECT_EQ(doc.referencePoint, 0);
    for (const auto& [other, otherTool] : commands) {
      // Both flags start false, so a true one must have been set by the call.
      CommandState state{false, false};
      EXPECT_TRUE(doc.OnUpdateCommand(other, state));
      EXPECT_TRUE(state.enabled);
      EXPECT_EQ(state.checked, otherTool == tool) << other;
    }
  }
  // One hint per command; asking for the command states sends none.
  EXPECT_EQ(view.hints, std::vector<long>(7, kToolChangedHint));
}

}  // namespace
}  // namespace korvanel::test

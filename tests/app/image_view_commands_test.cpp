// The tool and image view commands in the running application: check marks on the tool buttons,
// Delete's state following the active window's selection, and Replace Image held back while a
// calculation reads the photographs.
#include <QAction>
#include <QTimer>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

TEST_F(AppTest, ToolButtonsShowTheProjectsTool) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  CommandActions& actions = app->mainFrame().actions();
  EXPECT_TRUE(actions.Action(cmd::kPickTool)->isChecked());
  app->ExecuteCommand(cmd::kPointTool);
  EXPECT_EQ(Project()->currentTool, kToolPoint);
  EXPECT_TRUE(actions.Action(cmd::kPointTool)->isChecked());
  EXPECT_FALSE(actions.Action(cmd::kPickTool)->isChecked());
  EXPECT_TRUE(actions.Action(cmd::kZoomTool)->isEnabled());
  app->ExecuteCommand(cmd::kMeasureTool);
  EXPECT_TRUE(actions.Action(cmd::kMeasureTool)->isChecked());
  EXPECT_FALSE(actions.Action(cmd::kPointTool)->isChecked());
}

TEST_F(AppTest, DeleteFollowsTheActiveViewsSelection) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  CKorvanelView* view = app->ActiveImageView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(app->QueryCommand(cmd::kDelete).enabled);
  view->selection().points.Select(1);
  EXPECT_TRUE(app->QueryCommand(cmd::kDelete).enabled);
  app->ExecuteCommand(cmd::kDelete);
  EXPECT_FALSE(Project()->IsPointSet(view->imageNumber, 1));
  EXPECT_FALSE(app->QueryCommand(cmd::kDelete).enabled);
}

TEST_F(AppTest, ReplaceImageWaitsForTheCalculation) {
  ASSERT_TRUE(StartWith(CopySample()));
  bool enabled = true;
  QTimer::singleShot(0, [&] {
    enabled = app->QueryCommand(cmd::kReplaceImage).enabled;
    app->ExecuteCommand(cmd::kReplaceImage);
  });
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_FALSE(enabled);
  for (const FileDialogRequest& dialog : prompts.fileDialogs()) {
    EXPECT_NE(dialog.title, "Replace the current image");
  }
  EXPECT_TRUE(app->QueryCommand(cmd::kReplaceImage).enabled);
}

}  // namespace
}  // namespace korvanel::test

// The Control Points window in the running application: opened from the Model menu, showing the
// project's control set and its report afresh after a calculation, forgetting a closed project.
#include <QTableWidget>

#include "app/app_fixture.h"
#include "framework/command_ids.h"
#include "model/korvanel_doc.h"
#include "views/control_points_window.h"

namespace korvanel::test {
namespace {

TEST_F(AppTest, ControlPointsWindowFollowsTheProject) {
  ASSERT_TRUE(StartWith(CopySample()));
  ASSERT_TRUE(app->QueryCommand(cmd::kControlPoints).enabled);
  app->ExecuteCommand(cmd::kControlPoints);
  ControlPointsWindow* window = app->controlPointsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(app->QueryCommand(cmd::kControlPoints).checked);
  EXPECT_EQ(window->document(), Project());
  EXPECT_EQ(window->points().rowCount(), 0);

  // Two control points: the calculation says what is missing, and so does the window's report.
  ControlSet set;
  set.points.push_back({1, 0, 0, 0});
  set.points.push_back({2, 1000, 0, 0});
  Project()->SetControl(set);
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_EQ(window->points().rowCount(), 2);
  EXPECT_TRUE(window->ReportText().startsWith("The model is not in the control frame"))
      << window->ReportText().toStdString();

  app->ExecuteCommand(cmd::kControlPoints);
  EXPECT_FALSE(window->isVisible());
  app->ExecuteCommand(cmd::kControlPoints);
  app->ExecuteCommand(cmd::kFileClose);
  app->OnIdle();
  EXPECT_EQ(window->document(), nullptr);
  EXPECT_FALSE(app->QueryCommand(cmd::kControlPoints).enabled);
}

}  // namespace
}  // namespace korvanel::test

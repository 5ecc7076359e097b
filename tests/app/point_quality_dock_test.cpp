// The point-quality dock in the running application: opened from the View menu, refreshed by a
// calculation, following the active project and forgetting a closed one.
#include <QTableView>

#include "app/app_fixture.h"
#include "framework/command_ids.h"
#include "views/point_quality_list.h"

namespace korvanel::test {
namespace {

TEST_F(AppTest, PointQualityDockFollowsCalculationsAndProjects) {
  ASSERT_TRUE(StartWith(CopySample()));
  ASSERT_TRUE(app->QueryCommand(cmd::kPointQuality).enabled);
  app->ExecuteCommand(cmd::kResetCalculation);
  app->ExecuteCommand(cmd::kPointQuality);
  PointQualityList* list = app->pointQualityList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(app->QueryCommand(cmd::kPointQuality).checked);
  EXPECT_EQ(list->document(), Project());
  ASSERT_FALSE(list->entries().empty());
  for (const PointQuality& e : list->entries()) EXPECT_FALSE(e.largestResidual) << e.point;

  app->ExecuteCommand(cmd::kCalculate);
  int withResidual = 0;
  for (const PointQuality& e : list->entries()) withResidual += e.largestResidual.has_value();
  EXPECT_GT(withResidual, 0);

  // The same command hides it; closing the project leaves nothing listed.
  app->ExecuteCommand(cmd::kPointQuality);
  EXPECT_FALSE(list->isVisible());
  app->ExecuteCommand(cmd::kPointQuality);
  app->ExecuteCommand(cmd::kFileClose);
  app->OnIdle();
  EXPECT_EQ(list->document(), nullptr);
  EXPECT_EQ(list->table().model()->rowCount(), 0);
  EXPECT_FALSE(app->QueryCommand(cmd::kPointQuality).enabled);
}

}  // namespace
}  // namespace korvanel::test

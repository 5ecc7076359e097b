// Closing a project, or the whole program, while the project's calculation is running: the
// calculation pumps events, so the close runs inside it and stops it. The project's windows go at
// once, the project itself only after the Calculate command has returned.
#include <QLabel>
#include <QTimer>

#include "app/app_fixture.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

using CalculationCloseTest = AppTest;

TEST_F(CalculationCloseTest, ProjectClosedDuringItsCalculationIsReleasedAfterIt) {
  ASSERT_TRUE(StartWith(CopySample()));
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  bool onStack = false, closed = false;
  QTimer::singleShot(0, [&] {
    onStack = doc->CalculationOnStack();
    closed = app->projects().CloseProject(*doc);
  });
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_TRUE(onStack);
  EXPECT_TRUE(closed);
  // The close stopped the calculation: no report for the closed project.
  EXPECT_EQ(app->mainFrame().messagePane().text().toStdString(), "Calculation interrupted");
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_EQ(Project(), nullptr);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(app->projects().PendingReleases(), 1u);
  QCoreApplication::processEvents();
  EXPECT_EQ(app->projects().PendingReleases(), 0u);
}

// Photographs may not be removed while the calculation reads them; the window stays.
TEST_F(CalculationCloseTest, PhotographWindowsStayWhileCalculating) {
  ASSERT_TRUE(StartWith(CopySample()));
  CKorvanelDoc* doc = Project();
  QTimer::singleShot(0, [&] { Frames().front()->close(); });
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_FALSE(Asked(kRemoveImageQuestion));
  EXPECT_EQ(doc->GetImageCount(), 6);
  EXPECT_EQ(Frames().size(), 6u);
}

TEST_F(CalculationCloseTest, QuittingStopsTheCalculationAndClosesNormally) {
  const std::string path = CopySample();
  ASSERT_TRUE(StartWith(path));
  CKorvanelDoc* doc = Project();
  doc->SetPoint(1, 40, 10, 10);  // unsaved work
  bool quit = false;
  QTimer::singleShot(0, [&] { quit = app->mainFrame().close(); });
  // The save question is answered with its default button, Yes.
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_TRUE(quit);
  EXPECT_TRUE(Asked("Save changes to house.kpf?"));
  EXPECT_EQ(Project(), nullptr);
  EXPECT_FALSE(app->mainFrame().isVisible());
  QCoreApplication::processEvents();
  EXPECT_EQ(app->projects().PendingReleases(), 0u);
  EXPECT_NE(ReadFile(path).find("200\r\n40\r\n2\r\n1\r\n"), std::string::npos);
}

// Cancelling the save question of a quit cancels the quit, and the calculation goes on to its end.
TEST_F(CalculationCloseTest, ACancelledQuitLeavesTheCalculationRunning) {
  ASSERT_TRUE(StartWith(CopySample()));
  CKorvanelDoc* doc = Project();
  doc->SetPoint(1, 40, 10, 10);  // unsaved work
  bool quit = true;
  prompts.Push(MessageResult::Cancel);  // the sample calculates without a question of its own
  QTimer::singleShot(0, [&] { quit = app->mainFrame().close(); });
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_FALSE(quit);
  EXPECT_TRUE(Asked("Save changes to house.kpf?"));
  EXPECT_EQ(Project(), doc);
  EXPECT_EQ(app->mainFrame().messagePane().text().toStdString(),
            "Calculated: RMS 0.16 px, largest residual 0.30 px");
  EXPECT_TRUE(doc->cameras[0].IsSolved());
  EXPECT_TRUE(doc->IsWorldPointSet(1));
}

}  // namespace
}  // namespace korvanel::test

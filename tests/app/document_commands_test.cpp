/*
 * Runs the export and window commands through the whole application and checks what they leave
 * behind: the contents of the exported files, and the kinds and titles of the open frames. Each
 * test starts from a newly written two-photograph project. File names are queued in prompts before
 * the command that asks for them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.h"
#include "framework/command_ids.h"

namespace korvanel {
namespace {

using test::AppTest;

TEST_F(AppTest, FileExportWritesTheDrawingAndTheWorldOfTheActiveProject) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  doc->AddLine(1, 1);
  doc->SetWorldPoint(1, 0.0, 0.0, 1.0, NOT_SET, NOT_SET, NOT_SET);
  doc->settings.vrmlExportLines = 1;  // the line is all the world has
  EXPECT_TRUE(app->QueryCommand(cmd::kExportDxf).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kExportVrml).enabled);

  // Queued first because the command takes its file name while it runs.
  prompts.Push(File("model.dxf"));
  app->ExecuteCommand(cmd::kExportDxf);
  EXPECT_NE(test::ReadFile(File("model.dxf")).find("SECTION"), std::string::npos);

  prompts.Push(File("model.wrl"));
  app->ExecuteCommand(cmd::kExportVrml);
  // Searching back from position 0 can match only at the start, so a header further into the file
  // gives npos and fails.
  EXPECT_EQ(test::ReadFile(File("model.wrl")).rfind("#VRML V2.0 utf8", 0), 0u);
  ASSERT_GE(prompts.fileDialogs().size(), 2u);
}

TEST_F(AppTest, TableAnd3DWindowsOpenOnePerInvocationAndOptionsIsAvailable) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  const std::size_t photographs = Frames().size();
  EXPECT_TRUE(app->QueryCommand(cmd::kTable).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::k3DViewer).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kOptions).enabled);
  app->ExecuteCommand(cmd::kTable);
  app->ExecuteCommand(cmd::k3DViewer);
  app->ExecuteCommand(cmd::k3DViewer);
  // One table and two viewers: a second 3D command that reused the first window would give
  // photographs + 2.
  ASSERT_EQ(Frames().size(), photographs + 3);
  int tables = 0, viewers = 0;
  for (CChildFrame* frame : Frames()) {
    tables += frame->view()->kind() == ViewKind::Table;
    viewers += frame->view()->kind() == ViewKind::ThreeD;
  }
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(viewers, 2);
  const std::vector<std::string> titles = Titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "t.kpf - Table Viewer"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "t.kpf - 3D Viewer"), titles.end());
}

}  // namespace
}  // namespace korvanel

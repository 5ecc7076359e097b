/*
 * Exports an open project to DXF and VRML through the command path, queueing each file name before
 * the command that asks for it and then reading the written files back.
 */
#include <gtest/gtest.h>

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
  EXPECT_TRUE(app->QueryCommand(cmd::kExportDxf).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kExportVrml).enabled);

  prompts.Push(File("model.dxf"));
  app->ExecuteCommand(cmd::kExportDxf);
  EXPECT_NE(test::ReadFile(File("model.dxf")).find("SECTION"), std::string::npos);

  prompts.Push(File("model.wrl"));
  app->ExecuteCommand(cmd::kExportVrml);
  // Finding the header at position 0 means nothing was written before it.
  EXPECT_EQ(test::ReadFile(File("model.wrl")).rfind("#VRML V2.0 utf8", 0), 0u);
  ASSERT_GE(prompts.fileDialogs().size(), 2u);
}

}  // namespace
}  // namespace korvanel

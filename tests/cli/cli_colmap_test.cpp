#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

class CliColmapTest : public test::PhotoTest {};

// The written model itself is checked in the export tests and at the end of the three-command
// test; here what the verb adds: the refusal without a model leaves no folder behind, and it
// takes exactly a project and a folder.
TEST_F(CliColmapTest, RefusesWithoutAModelAndTakesTwoPaths) {
  auto doc = NewProject({Photo("a.bmp", 64, 48), Photo("b.bmp", 64, 48)});
  ASSERT_NE(doc, nullptr);
  doc->SetPoint(1, 1, 10, 10);
  ASSERT_TRUE(doc->OnSaveDocument(dir.File("p.kpf")));

  auto run = RunCli("export-colmap p.kpf sparse", true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "There is no calculated model to export.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("sparse")));

  for (const std::string args : {"export-colmap p.kpf", "export-colmap p.kpf a b",
                                 "export-colmap p.kpf sparse --set calcK1=1"}) {
    EXPECT_EQ(RunCli(args, true, dir.path()).status, 2) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("sparse")));
}

}  // namespace
}  // namespace korvanel

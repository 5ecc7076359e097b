#include <gtest/gtest.h>

#include "model/photo_fixture.h"
#include "solver/scene_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

class CliCalculateTest : public test::PhotoTest {
 protected:
  // A saved project of three 640 x 480 photographs of a synthetic scene.
  std::string SceneProject(int pointCount) {
    SceneOptions options;
    options.pointCount = pointCount;
    options.ballRadius = 2.5;
    const Scene scene = MakeScene(options);
    const std::string photo = Photo("p.bmp", 640, 480);
    auto doc = NewProject({photo, photo, photo});
    EXPECT_NE(doc, nullptr);
    if (!doc) return "";
    for (int i = 1; i <= scene.imageCount(); ++i) {
      doc->focalLengths[i - 1] = scene.camera(i).c * 35.0 / 640.0;
      for (int p = 1; p <= scene.pointCount(); ++p)
        doc->SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
    }
    const std::string path = dir.File("scene.kpf");
    EXPECT_TRUE(doc->OnSaveDocument(path));
    return path;
  }
  std::string Info(const std::string& path) { return RunCli("info '" + path + "'").output; }
};

TEST_F(CliCalculateTest, CalculatesSavesAndResets) {
  const std::string project = SceneProject(16);
  const std::string out = dir.File("out.kpf");
  auto run = RunCli("calculate '" + project + "' -o '" + out + "' --set calcK1=1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");  // no warnings, and no progress when not on a terminal
  const std::string info = Info(out);
  EXPECT_NE(info.find("cameras solved: 3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("world points solved: 16\n"), std::string::npos) << info;
  EXPECT_NE(Info(project).find("cameras solved: 0\n"), std::string::npos);

  auto reset = RunCli("reset '" + out + "'");
  EXPECT_EQ(reset.status, 0) << reset.output;
  EXPECT_NE(Info(out).find("cameras solved: 0\n"), std::string::npos);
  EXPECT_NE(Info(out).find("world points solved: 0\n"), std::string::npos);
}

TEST_F(CliCalculateTest, AFailedCalculationPrintsItsMessagesAndExitsOne) {
  const std::string project = SceneProject(3);
  auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("contains only 3 points"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Korvanel could not calculate the 3D model."), std::string::npos)
      << run.output;
}

TEST_F(CliCalculateTest, UsageErrors) {
  const std::string project = SceneProject(16);
  for (const std::string& args : std::vector<std::string>{
           "calculate", "calculate '" + project + "' --set calcK1=maybe",
           "calculate '" + project + "' --set nothing=1", "calculate '" + project + "' -o",
           "reset '" + project + "' --set calcK1=1", "calculate a.kpf b.kpf"}) {
    EXPECT_EQ(RunCli(args).status, 2) << args;
  }
  EXPECT_NE(Info(project).find("cameras solved: 0\n"), std::string::npos);
}

}  // namespace
}  // namespace korvanel

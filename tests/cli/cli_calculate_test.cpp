#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/project_lock.h"
#include "model/photo_fixture.h"
#include "solver/scene_fixture.h"
#include "support/cli_runner.h"
#include "support/dead_process.h"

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
      doc->focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / 640.0;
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
  // How the model was found and how well it fits; no warnings, and no progress when not on a
  // terminal.
  EXPECT_EQ(run.output, "model: the usual calculation, RMS 0.00 px, largest residual 0.00 px\n");
  const std::string info = Info(out);
  EXPECT_NE(info.find("cameras solved: 3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("world points solved: 16\n"), std::string::npos) << info;
  EXPECT_NE(Info(project).find("cameras solved: 0\n"), std::string::npos);

  auto reset = RunCli("reset '" + out + "'");
  EXPECT_EQ(reset.status, 0) << reset.output;
  EXPECT_NE(Info(out).find("cameras solved: 0\n"), std::string::npos);
  EXPECT_NE(Info(out).find("world points solved: 0\n"), std::string::npos);
}

// One writer per project: a command that would save over a project another Korvanel has open
// changes nothing; a lock its holder left behind when it died is taken over.
TEST_F(CliCalculateTest, ALockedProjectIsRefusedAndAStaleLockTakenOver) {
  const std::string project = SceneProject(16);
  const std::string before = test::ReadText(project);
  const std::string lockPath = ProjectLock::LockPathFor(project);
  {
    ProjectLock lock;  // this test process is the other Korvanel
    ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
    const std::string message = "korvanel-cli: scene.kpf is open in another Korvanel (process " +
                                std::to_string(getpid()) + " on " + ThisHostName() +
                                "); nothing was changed\n";
    for (const std::string command : {"calculate", "reset"}) {
      const auto run = RunCli(command + " '" + project + "'");
      EXPECT_EQ(run.status, 1) << command;
      EXPECT_EQ(run.output, message) << command;
    }
    // The lock is on the file that would be written.
    EXPECT_EQ(RunCli("calculate '" + dir.File("other.kpf") + "' -o '" + project + "'").status, 1);
    EXPECT_EQ(test::ReadText(project), before);
    EXPECT_TRUE(std::filesystem::exists(lockPath));
  }
  test::WriteText(lockPath,
                  std::to_string(test::DeadProcessId()) + "\n" + ThisHostName() + "\n0\n");
  const auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(Info(project).find("cameras solved: 3\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(lockPath));
}

// A project that names its photographs by file name alone, as the sample does, calculates through
// a link in another folder: they are looked for beside the file the link names too. (Before,
// "Cannot find p.bmp".)
TEST_F(CliCalculateTest, ALinkedProjectFindsThePhotographsBesideItsFile) {
  const std::string project = SceneProject(16);
  std::string text = test::ReadText(project);
  const std::string stored = dir.File("p.bmp");
  for (std::size_t at = text.find(stored); at != std::string::npos; at = text.find(stored, at))
    text.replace(at, stored.size(), "p.bmp");
  test::WriteText(project, text);
  test::TempDir other;
  std::filesystem::create_directory(other.File("B"));
  std::filesystem::create_symlink(project, other.File("B/link.kpf"));
  const auto run = RunCli("calculate B/link.kpf", true, other.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(Info(project).find("cameras solved: 3\n"), std::string::npos);
}

// The lock and the writer go by the file, not by the name it was given: saving through a link
// replaces the project it points to and keeps the link, and a link to a project another Korvanel
// holds is refused like the project itself.
TEST_F(CliCalculateTest, ALinkToAProjectIsTheProject) {
  const std::string project = SceneProject(16);
  test::TempDir other;
  const std::string link = other.File("link.kpf");
  const std::string folder = std::filesystem::path(dir.path()).filename().string();
  std::filesystem::create_symlink("../" + folder + "/scene.kpf", link);

  auto run = RunCli("calculate '" + link + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(Info(project).find("cameras solved: 3\n"), std::string::npos);
  EXPECT_EQ(other.Names(), std::vector<std::string>{"link.kpf"});  // no lock, no temporary
  const std::string solved = test::ReadText(project);
  {
    ProjectLock lock;  // this test process is the other Korvanel
    ASSERT_EQ(lock.Acquire(project), LockResult::kLocked);
    run = RunCli("reset '" + link + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "korvanel-cli: link.kpf is open in another Korvanel (process " +
                              std::to_string(getpid()) + " on " + ThisHostName() +
                              "); nothing was changed\n");
    EXPECT_EQ(test::ReadText(project), solved);
    EXPECT_EQ(other.Names(), std::vector<std::string>{"link.kpf"});
  }

  // A link to a file not made yet: the file is made where it points, and the link stays.
  std::filesystem::create_directory(dir.File("results"));
  const std::string dangling = other.File("out.kpf");
  std::filesystem::create_symlink(dir.File("results/out.kpf"), dangling);
  run = RunCli("reset '" + project + "' -o '" + dangling + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_NE(Info(dir.File("results/out.kpf")).find("cameras solved: 0\n"), std::string::npos);
  EXPECT_EQ(test::ReadText(project), solved);
}

// What the calculation says of a mistaken reference: the model is doubted and the mark named.
TEST_F(CliCalculateTest, AnExchangedReferenceIsNamed) {
  SceneOptions options;
  options.cameraCount = 5;
  options.pointCount = 30;
  options.ballRadius = 2.5;
  options.pixelNoise = 0.5;
  const Scene scene = MakeScene(options);
  const std::string photo = Photo("p.bmp", 640, 480);
  auto doc = NewProject(std::vector<std::string>(5, photo));
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= scene.imageCount(); ++i) {
    doc->focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / 640.0;
    for (int p = 1; p <= scene.pointCount(); ++p) {
      // Points 3 and 17 exchanged on photograph 4.
      const int marked = i != 4 ? p : p == 3 ? 17 : p == 17 ? 3 : p;
      doc->SetPoint(i, p, scene.mark(i, marked).x, scene.mark(i, marked).y);
    }
  }
  const std::string project = dir.File("swapped.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(project));
  const auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("The model may be wrong: "), std::string::npos) << run.output;
  const std::size_t named = run.output.find("\nProbably wrong: point ");
  ASSERT_NE(named, std::string::npos) << run.output;
  const std::string first = run.output.substr(named + 1, run.output.find('(', named) - named - 1);
  EXPECT_TRUE(first == "Probably wrong: point 3 on photograph 4 " ||
              first == "Probably wrong: point 17 on photograph 4 ")
      << run.output;
}

// Points far ahead of a camera moving forward, each seen by two photographs: the model is kept
// and the points whose rays are almost parallel are named, one a line.
TEST_F(CliCalculateTest, PointsWithAlmostParallelRaysAreNamedAndTheModelKept) {
  const ForwardOptions options = FarPointsOptions(1);
  const Scene scene = ForwardMotionScene(options);
  const auto inside = InsidePicture(scene);
  const std::string photo = Photo("p.bmp", 640, 480);
  auto doc = NewProject(std::vector<std::string>(10, photo));
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= scene.imageCount(); ++i) {
    doc->focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / 640.0;
    for (int p = 1; p <= scene.pointCount(); ++p)
      if (inside(i, p)) doc->SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
  }
  const std::string project = dir.File("far.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(project));
  const auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("model: damped adjustment from the incremental orientation, "),
            std::string::npos)
      << run.output;
  int far = 0;
  for (int p = options.pointCount + 1; p <= scene.pointCount(); ++p)
    far += run.output.find("Point " + std::to_string(p) +
                           " was not placed: its rays are almost parallel\n") != std::string::npos;
  EXPECT_GT(far, 0) << run.output;
  EXPECT_EQ(run.output.find("could not calculate the 3D model"), std::string::npos) << run.output;
}

TEST_F(CliCalculateTest, AFailedCalculationPrintsItsMessagesAndExitsOne) {
  const std::string project = SceneProject(3);
  auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("contains only 3 points"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Korvanel could not calculate the 3D model."), std::string::npos)
      << run.output;
}

// Photographs without marks: nothing to solve is a failure, not "cameras solved: 1".
TEST_F(CliCalculateTest, NothingToSolveFailsAndSavesNothing) {
  const std::string photo = Photo("p.bmp", 640, 480);
  auto doc = NewProject({photo, photo});
  ASSERT_NE(doc, nullptr);
  const std::string project = dir.File("bare.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(project));
  const std::string before = test::ReadText(project);
  const auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Korvanel could not calculate the 3D model."), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("model: "), std::string::npos) << run.output;
  EXPECT_TRUE(run.output.ends_with("korvanel-cli: nothing was saved\n")) << run.output;
  EXPECT_EQ(test::ReadText(project), before);
  EXPECT_NE(Info(project).find("cameras solved: 0\n"), std::string::npos);
}

// The tool answers the questions itself: it prints the warnings, never the question.
TEST_F(CliCalculateTest, WarningsArePrintedWithoutTheQuestionsTheToolAnswers) {
  const std::string project = SceneProject(8);
  auto run = RunCli("calculate '" + project + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("Press OK"), std::string::npos) << run.output;
  const std::size_t last = run.output.find("model: ");
  ASSERT_NE(last, std::string::npos) << run.output;
  // Each photograph's warning, then the model line; no blank line where the question was.
  EXPECT_TRUE(run.output.substr(0, last).ends_with(
      "Warning: p contains only 8 points. \nIt is recommended to use at least 10 referenced "
      "points in each image.\n"))
      << run.output;
  run = RunCli("reset '" + project + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_NE(Info(project).find("cameras solved: 0\n"), std::string::npos);
}

// The project file is only replaced by a calculation that succeeded on the whole project.
TEST_F(CliCalculateTest, NothingIsSavedAfterAFailureOrAnIncompleteOpen) {
  // A solved project whose photographs 2 and 3 then keep only three marks: the calculation fails
  // and the solution in the file stays.
  const std::string project = SceneProject(16);
  ASSERT_EQ(RunCli("calculate '" + project + "'").status, 0);
  {
    CKorvanelDoc* doc = projects.OpenProject(project);
    ASSERT_NE(doc, nullptr);
    for (int image = 2; image <= 3; ++image)
      for (int p = 4; p <= 16; ++p) doc->DeletePoint(image, p);
    ASSERT_TRUE(doc->OnSaveDocument(project));
    projects.CloseProject(*doc);
  }
  const std::string solved = test::ReadText(project);
  ASSERT_NE(Info(project).find("cameras solved: 3\n"), std::string::npos);
  const std::string out = dir.File("out.kpf");
  auto run = RunCli("calculate '" + project + "' -o '" + out + "'");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("nothing was saved"), std::string::npos) << run.output;
  EXPECT_EQ(test::ReadText(project), solved);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(RunCli("calculate '" + project + "'").status, 1);
  EXPECT_EQ(test::ReadText(project), solved);

  // One photograph: Calculate does nothing, and the camera read from the file is no success.
  const std::string one = dir.File("one.kpf");
  std::string text = solved;
  {
    CKorvanelDoc* doc = projects.OpenProject(project);
    ASSERT_NE(doc, nullptr);
    doc->RemoveImage(3);
    doc->RemoveImage(2);
    ASSERT_TRUE(doc->cameras[0].IsSolved());
    ASSERT_TRUE(doc->OnSaveDocument(one));
    text = test::ReadText(one);
    projects.CloseProject(*doc);
  }
  run = RunCli("calculate '" + one + "'");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(test::ReadText(one), text);

  // Photograph 3 of another size, which the size rule refuses when the project opens: its
  // marks would be lost.
  test::WriteBmp(dir.File("small.bmp"), 320, 240);
  const std::string record = "BITMAP\r\n2\r\n3\r\n5\r\n";
  std::string refused = solved;
  const std::size_t at = refused.find(record);
  ASSERT_NE(at, std::string::npos);
  const std::size_t pathAt = at + record.size();
  refused.replace(pathAt, refused.find("\r\n", pathAt) - pathAt, dir.File("small.bmp"));
  const std::string mixed = dir.File("mixed.kpf");
  test::WriteText(mixed, refused);
  run = RunCli("calculate '" + mixed + "'");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("did not open completely"), std::string::npos) << run.output;
  EXPECT_EQ(test::ReadText(mixed), refused);
}

// Saved elsewhere, the project names its photographs so that it opens from anywhere.
TEST_F(CliCalculateTest, AProjectSavedIntoAnotherFolderFindsItsPhotographs) {
  const std::string project = SceneProject(16);
  // The photographs named without a folder, as a project moved here would have them.
  std::string text = test::ReadText(project);
  for (std::size_t at = text.find(dir.File("p.bmp")); at != std::string::npos;
       at = text.find(dir.File("p.bmp"))) {
    text.replace(at, dir.File("p.bmp").size(), "p.bmp");
  }
  test::WriteText(project, text);
  std::filesystem::create_directory(dir.File("results"));
  // Paths relative to the folder above the project's.
  const std::filesystem::path folder = std::filesystem::path(project).parent_path();
  const std::string name = folder.filename().string();
  auto run = RunCli("calculate '" + name + "/scene.kpf' -o '" + name + "/results/scene.kpf'", true,
                    folder.parent_path().string());
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string info = Info(dir.File("results/scene.kpf"));
  EXPECT_NE(info.find("cameras solved: 3\n"), std::string::npos) << info;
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

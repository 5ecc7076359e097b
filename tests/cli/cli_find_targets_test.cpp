/*
 * Runs the command-line tool on rendered pictures of a marker field and checks what ends up in the
 * project file. The fixture writes the pictures into its temporary directory, the tests hand their
 * paths to the commands, then reopen the saved project to look at the marks. Each command reads
 * the file the one before it wrote, so the order of creating, searching, calculating and exporting
 * matters. The usage test at the end needs no project at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/photo_fixture.h"
#include "model/target_marks.h"
#include "support/cli_runner.h"
#include "support/marker_scene.h"

namespace korvanel {
namespace {

using test::RunCli;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

class TargetFieldTest : public test::PhotoTest {
 protected:
  static constexpr int kWidth = test::kTargetFieldWidth, kHeight = test::kTargetFieldHeight;
  static constexpr double kFocal = test::kTargetFieldFocal;

  // Photographs 1 .. 8 as BMP files; returns their paths.
  std::vector<std::string> Photographs(const TargetDictionary& dictionary) {
    std::vector<std::string> paths;
    const std::vector<cv::Mat> pictures = test::TargetFieldPictures(dictionary);
    // Pictures count from 0 and photographs from 1: pictures[0] becomes field1.bmp. The order of
    // the returned paths decides the photograph numbers in the project.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string path = dir.File("field" + std::to_string(i + 1) + ".bmp");
      test::WriteBytes(path, test::BmpBytes(kWidth, kHeight, [&](int x, int y, std::uint8_t* bgr) {
                         // One grey value fills all three channels. The matrix is addressed by row
                         // first, hence (y, x).
                         bgr[0] = bgr[1] = bgr[2] = pictures[i].at<std::uint8_t>(y, x);
                       }));
      paths.push_back(path);
    }
    return paths;
  }

  std::string project = dir.File("field.kpf");
};

// Start to end from the found targets alone: a new project, the search, the calculation and an
// export. The one thing a user adds is what to export: a polygon on each marker's corners.
TEST_F(TargetFieldTest, ARenderedFieldCalculatesFromFoundTargetsAlone) {
  const std::vector<std::string> photos = Photographs(DefaultTargetDictionary());
  std::string args = "new " + Quoted(project);
  for (const std::string& photo : photos) args += " " + Quoted(photo);
  // The 35 mm equivalent of 1400 px on a 1200 px wide photograph.
  args += " --focal-mm " + std::to_string(kFocal * 35.0 / kWidth);
  // 1400 x 35 / 1200 gives 40.833333, as to_string keeps six decimals.
  auto run = RunCli(args);
  ASSERT_EQ(run.status, 0) << run.output;

  // With false the output holds standard output alone, so messages on standard error cannot upset
  // the count of lines below.
  run = RunCli("find-targets " + Quoted(project) + " --first-point 101 --mark corners", false);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines;
  // Each line is stored without its newline and at moves one past it; after the final newline at
  // equals the size and the loop ends.
  for (std::size_t at = 0; at < run.output.size();) {
    const std::size_t end = run.output.find('\n', at);
    lines.push_back(run.output.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 8u) << run.output;
  for (int i = 0; i < 8; ++i) {
    const std::string head = "photograph " + std::to_string(i + 1) + ": 24 targets (ids 0, 1, 2, ";
    EXPECT_EQ(lines[i].substr(0, head.size()), head) << lines[i];
    EXPECT_NE(lines[i].find(" 22, 23), "), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(" rejected candidates"), std::string::npos) << lines[i];
  }

  {
    CKorvanelDoc* doc = projects.OpenProject(project, Projects::Access::kWrite);
    ASSERT_NE(doc, nullptr);
    // Corner k of marker id gets 101 + 4 * id + k, so the last corner of marker 23 is 101 + 92 + 3
    // = 196. Number 197, the next one, must stay free.
    EXPECT_TRUE(doc->IsTargetMark(1, 101) && doc->IsTargetMark(8, 101 + 4 * 23 + 3));
    EXPECT_FALSE(doc->IsPointSet(1, 101 + 4 * 24));
    for (int id = 0; id < 24; ++id) {
      const int c = 101 + 4 * id;
      doc->AddPolygon(1, {c, c + 1, c + 2, c + 3});
    }
    // The commands that follow read the file, not this document, so the polygons have to be saved
    // first.
    ASSERT_TRUE(doc->OnSaveDocument(project));
    projects.CloseProject(*doc);
  }
  run = RunCli("calculate " + Quoted(project));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::size_t rms = run.output.find("RMS ");
  ASSERT_NE(rms, std::string::npos) << run.output;
  EXPECT_LE(std::stod(run.output.substr(rms + 4)), 0.2) << run.output;
  EXPECT_EQ(run.output.find("may be wrong"), std::string::npos) << run.output;
  const std::string info = RunCli("info " + Quoted(project)).output;
  EXPECT_NE(info.find("cameras solved: 8\n"), std::string::npos) << info;
  // 24 markers with 4 corners each make 96 points.
  EXPECT_NE(info.find("world points solved: 96\n"), std::string::npos) << info;

  const std::string glb = dir.File("field.glb");
  run = RunCli("export-gltf " + Quoted(project) + " " + Quoted(glb));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_GT(std::filesystem::file_size(glb), 0u);
}

// A search again moves its own marks and leaves the user's: a point marked by hand under a
// target's number is named, not moved.
TEST_F(TargetFieldTest, ASearchAgainKeepsHandMadeMarksAndSaysSo) {
  const TargetDictionary dictionary = *FindTargetDictionary("5X5_100");
  const std::vector<std::string> photos = Photographs(dictionary);
  auto doc = NewProject({photos[0], photos[1]});
  ASSERT_NE(doc, nullptr);
  doc->SetPoint(2, 6, 10.0, 20.0);    // where marker 5 goes with the first point 1
  doc->SetPoint(1, 900, 30.0, 40.0);  // another number
  ASSERT_TRUE(doc->OnSaveDocument(project));

  const std::string out = dir.File("found.kpf");
  // The lower case name here and the dict_ prefix in the next search both have to select 5X5_100.
  // With -o the first result goes to found.kpf; the second search saves into that file itself.
  auto run = RunCli("find-targets " + Quoted(project) + " --dictionary 5x5_100 --mark corners -o " +
                    Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
  // Without --mark corners a marker gets one centre mark, numbered 1 + id: marker 23 gets 24. Its
  // first corner from the search before is 1 + 4 * 23 = 93, beyond the centre numbers, so that
  // mark must survive.
  run = RunCli("find-targets " + Quoted(out) + " --dictionary dict_5X5_100");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(
      run.output.find("photograph 2: point 6 marked by hand; the target was not placed there"),
      std::string::npos)
      << run.output;
  CKorvanelDoc* found = projects.OpenProject(out, Projects::Access::kRead);
  ASSERT_NE(found, nullptr);
  double x = 0, y = 0;
  found->GetPoint(2, 6, x, y);
  EXPECT_EQ(x, 10.0);
  EXPECT_FALSE(found->IsTargetMark(2, 6));
  found->GetPoint(1, 900, x, y);
  EXPECT_EQ(x, 30.0);
  // The corners' marks of the first search stay; the centres came on top of them.
  EXPECT_TRUE(found->IsTargetMark(1, 4 * 23 + 1) && found->IsTargetMark(1, 24));
}

// Nothing here creates p.kpf, so status 2 shows that the values are refused before a project is
// needed. 5001 is one above the highest point number, and the last entry leaves the option without
// its value.
TEST(FindTargetsUsage, BadValuesAreUsageErrors) {
  for (const char* args : {"--dictionary 4X4", "--first-point 0", "--first-point 5001",
                           "--mark middle", "--min-size 2", "--min-size x", "--dictionary"}) {
    const auto run = RunCli(std::string("find-targets p.kpf ") + args);
    EXPECT_EQ(run.status, 2) << args << ": " << run.output;
  }
}

}  // namespace
}  // namespace korvanel

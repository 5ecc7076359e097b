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

// A corner of a room: 24 markers of 10 cm, 8 on the floor and 8 on each of the two walls,
// photographed from 8 places around the corner at 1200 x 900 with a focal length of 1400 px.
class TargetFieldTest : public test::PhotoTest {
 protected:
  static constexpr int kWidth = 1200, kHeight = 900;
  static constexpr double kFocal = 1400.0;

  struct WorldMarker {
    int id;
    cv::Vec3d origin, u, v;  // the cell (0, 0) corner, and one cell along the marker's axes
  };

  static std::vector<WorldMarker> Field(int cells) {
    const double cell = 0.1 / cells;
    std::vector<WorldMarker> field;
    // Each plane's axes seen from inside the corner, unmirrored: u x v points away from it.
    const cv::Vec3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    for (int k = 0; k < 8; ++k) {
      const double a = 0.25 + 0.22 * (k % 4), b = 0.25 + 0.3 * (k / 4);
      const auto put = [&](const cv::Vec3d& centre, const cv::Vec3d& u, const cv::Vec3d& v) {
        field.push_back({static_cast<int>(field.size()), centre - (u + v) * (cell * cells / 2.0),
                         u * cell, v * cell});
      };
      put(cv::Vec3d(a, b, 0), x, -y);          // floor
      put(cv::Vec3d(0, a, b), y, -z);          // wall x = 0
      put(cv::Vec3d(a, 0, b + 0.05), -x, -z);  // wall y = 0
    }
    return field;
  }

  // The camera at `from` looking at the corner's middle, z up.
  static cv::Matx34d Camera(const cv::Vec3d& from) {
    const cv::Vec3d forward = cv::normalize(cv::Vec3d(0.4, 0.4, 0.3) - from);
    const cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(0, 0, 1)));
    const cv::Vec3d down = forward.cross(right);
    const cv::Matx33d r(right[0], right[1], right[2], down[0], down[1], down[2], forward[0],
                        forward[1], forward[2]);
    const cv::Vec3d t = -(r * from);
    const cv::Matx33d k(kFocal, 0, kWidth / 2.0, 0, kFocal, kHeight / 2.0, 0, 0, 1);
    const cv::Matx33d kr = k * r;
    const cv::Vec3d kt = k * t;
    return cv::Matx34d(kr(0, 0), kr(0, 1), kr(0, 2), kt[0], kr(1, 0), kr(1, 1), kr(1, 2), kt[1],
                       kr(2, 0), kr(2, 1), kr(2, 2), kt[2]);
  }

  // Photographs 1 .. 8 as BMP files; returns their paths.
  std::vector<std::string> Photographs(const TargetDictionary& dictionary) {
    std::vector<std::string> paths;
    const std::vector<WorldMarker> field = Field(dictionary.Cells());
    for (int i = 0; i < 8; ++i) {
      const double azimuth = (22.0 + 6.5 * i) * CV_PI / 180.0;
      const double elevation = (28.0 + 4.0 * (i % 3)) * CV_PI / 180.0;
      const double distance = 2.2 + 0.1 * (i % 2);
      const cv::Vec3d from =
          cv::Vec3d(0.4, 0.4, 0.3) + distance * cv::Vec3d(std::cos(elevation) * std::cos(azimuth),
                                                          std::cos(elevation) * std::sin(azimuth),
                                                          std::sin(elevation));
      const cv::Matx34d p = Camera(from);
      std::vector<test::PlacedMarker> placed;
      for (const WorldMarker& m : field) {
        const cv::Matx31d o = p * cv::Matx41d(m.origin[0], m.origin[1], m.origin[2], 1.0);
        const cv::Matx31d u = p * cv::Matx41d(m.u[0], m.u[1], m.u[2], 0.0);
        const cv::Matx31d v = p * cv::Matx41d(m.v[0], m.v[1], m.v[2], 0.0);
        placed.push_back({m.id, cv::Matx33d(u(0), v(0), o(0), u(1), v(1), o(1), u(2), v(2), o(2))});
      }
      const test::MarkerPicture picture = test::RenderPlacedMarkers(
          dictionary, placed, kWidth, kHeight,
          test::SceneLook{
              .blurSigma = 0.7, .noiseSigma = 2.0, .seed = static_cast<unsigned>(i + 1)});
      const std::string path = dir.File("field" + std::to_string(i + 1) + ".bmp");
      test::WriteBytes(path, test::BmpBytes(kWidth, kHeight, [&](int x, int y, std::uint8_t* bgr) {
                         bgr[0] = bgr[1] = bgr[2] = picture.grey.at<std::uint8_t>(y, x);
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
  auto run = RunCli(args);
  ASSERT_EQ(run.status, 0) << run.output;

  run = RunCli("find-targets " + Quoted(project) + " --first-point 101 --mark corners", false);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines;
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
    EXPECT_TRUE(doc->IsTargetMark(1, 101) && doc->IsTargetMark(8, 101 + 4 * 23 + 3));
    EXPECT_FALSE(doc->IsPointSet(1, 101 + 4 * 24));
    for (int id = 0; id < 24; ++id) {
      const int c = 101 + 4 * id;
      doc->AddPolygon(1, {c, c + 1, c + 2, c + 3});
    }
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
  auto run = RunCli("find-targets " + Quoted(project) + " --dictionary 5x5_100 --mark corners -o " +
                    Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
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

TEST(FindTargetsUsage, BadValuesAreUsageErrors) {
  for (const char* args : {"--dictionary 4X4", "--first-point 0", "--first-point 5001",
                           "--mark middle", "--min-size 2", "--min-size x", "--dictionary"}) {
    const auto run = RunCli(std::string("find-targets p.kpf ") + args);
    EXPECT_EQ(run.status, 2) << args << ": " << run.output;
  }
}

}  // namespace
}  // namespace korvanel

// gcp_list.txt in and out of a project.
#include <gtest/gtest.h>

#include <string>

#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Every test starts from a saved project with two photographs and no marks. The file names are
// what the lists refer to, and the size of 640 x 480 bounds the pixel positions they may give.
class CliGcpTest : public test::PhotoTest {
 protected:
  // The tests work on the saved file. A fatal failure here keeps the test body from running on a
  // project that was not written.
  void SetUp() override {
    auto doc = NewProject({Photo("IMG_1.bmp", 640, 480), Photo("IMG_2.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }
  // Returns null if the project cannot be opened, so callers check before use.
  CKorvanelDoc* Open() { return projects.OpenProject(project, Projects::Access::kRead); }

  std::string project = dir.File("p.kpf");
  std::string gcp = dir.File("gcp_list.txt");
};

// In and out again the same file, the half pixel and the metres included.
TEST_F(CliGcpTest, RoundTripIsIdentical) {
  // Point 1 is seen on both photographs, hence four marks but three control points. The marks at 0
  // 0 and 639 479 are the first and last pixel of a photograph, and one height is negative. The
  // text must come back byte for byte, so its numbers carry no trailing zeros.
  const std::string text =
      "WGS84 UTM 32N\n"
      "512345.678 5712345.125 212.5 100.5 200 IMG_1.bmp 1\n"
      "512345.678 5712345.125 212.5 150 210.25 IMG_2.bmp 1\n"
      "512350.25 5712340.5 -3.75 0 0 IMG_1.bmp 7\n"
      "512360.004 5712331.996 213 639 479 IMG_2.bmp 12\n";
  test::WriteText(gcp, text);
  auto run = RunCli("import-gcp " + Quoted(project) + " " + Quoted(gcp));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "marks imported: 4, control points: 3\ncoordinate system: WGS84 UTM 32N\n");
  const std::string info = RunCli("info " + Quoted(project)).output;
  EXPECT_NE(info.find("\ncontrol points: 3, check points: 0, scale distances: 0, check "
                      "distances: 0\ncoordinate system: WGS84 UTM 32N\n"),
            std::string::npos)
      << info;
  {
    CKorvanelDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    double x = 0, y = 0;
    // The list puts whole numbers at pixel centres, the project half a pixel further: 100.5
    // becomes 101.0, 200 becomes 200.5 and 639 becomes 639.5.
    doc->GetPoint(1, 1, x, y);
    EXPECT_EQ(x, 101.0);
    EXPECT_EQ(y, 200.5);
    doc->GetPoint(2, 12, x, y);
    EXPECT_EQ(x, 639.5);
    const ControlPoint* p = doc->control.Find(1);
    ASSERT_NE(p, nullptr);
    // Metres become millimetres: 512345.678 m is 512345678 mm and 212.5 m is 212500 mm. The
    // comparison allows for rounding in the product.
    EXPECT_DOUBLE_EQ(p->x, 512345678.0);
    EXPECT_DOUBLE_EQ(p->z, 212500.0);
    EXPECT_EQ(doc->control.coordinateSystem, "WGS84 UTM 32N");
    projects.CloseProject(*doc);
  }
  const std::string out = dir.File("out.txt");
  run = RunCli("export-gcp " + Quoted(project) + " " + Quoted(out));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(test::ReadText(out), text);
}

// Named points without a number take the numbers after the project's highest, one per name;
// unnamed ones are one point per position.
TEST_F(CliGcpTest, NamesAndPositionsBecomePointNumbers) {
  // The project has no points yet, so numbering starts at 1: gcp_a takes 1 from its two lines, and
  // the two unnamed lines at 11 21 31 share number 2.
  test::WriteText(gcp,
                  "EPSG:32632\n"
                  "10 20 30 5 5 IMG_1.bmp gcp_a\n"
                  "10 20 30 6 6 IMG_2.bmp gcp_a\n"
                  "11 21 31 7 7 IMG_1.bmp\n"
                  "11 21 31 8 8 IMG_2.bmp\n");
  ASSERT_EQ(RunCli("import-gcp " + Quoted(project) + " " + Quoted(gcp)).status, 0);
  CKorvanelDoc* doc = Open();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->control.points.size(), 2u);
  EXPECT_EQ(doc->control.points[0].point, 1);
  EXPECT_EQ(doc->control.points[1].point, 2);
  EXPECT_TRUE(doc->IsPointSet(2, 1));
  EXPECT_TRUE(doc->IsPointSet(2, 2));
  projects.CloseProject(*doc);
}

TEST_F(CliGcpTest, BadLinesAndGeographicSystemsChangeNothing) {
  const std::string before = test::ReadText(project);
  test::WriteText(gcp,
                  "WGS84 UTM 32N\n"
                  "1 2 3 4 5 IMG_1.bmp 1\n"
                  "1 2 3 4 IMG_1.bmp\n"
                  "1 2 x 4 5 IMG_1.bmp 2\n"
                  "1 2 3 4 5 IMG_9.bmp 3\n"
                  "1 2 3 700 5 IMG_2.bmp 4\n"
                  "1 2 4 9 9 IMG_2.bmp 1\n"
                  "1 2 3 9 9 IMG_1.bmp 1\n"
                  "1 2 3 9 9 IMG_1.bmp 6000\n");
  auto run = RunCli("import-gcp " + Quoted(project) + " " + Quoted(gcp));
  EXPECT_EQ(run.status, 1);
  const char* named[] = {
      "line 3: 6 fields geo_x geo_y geo_z im_x im_y image_name expected, 5 found",
      "line 4: geo_z must be a number, not 'x'",
      "line 5: no photograph 'IMG_9.bmp'",
      "line 6: (700, 5) lies outside photograph 2 (640 x 480)",
      "line 7: point 1 has other coordinates on line 2",
      "line 8: point 1 on photograph 1 is given again (first on line 2)",
      "line 9: the point must be a number from 1 to 5000, not '6000'",
  };
  for (const char* line : named) EXPECT_NE(run.output.find(line), std::string::npos) << line;
  EXPECT_EQ(test::ReadText(project), before);

  // Systems in degrees or in feet are refused. The mark line under each is good, so the system is
  // the only reason for the failure.
  for (const char* system :
       {"EPSG:4326", "+proj=longlat +datum=WGS84 +no_defs", "WGS84", "+proj=utm +units=us-ft"}) {
    test::WriteText(gcp, std::string(system) + "\n1 2 3 4 5 IMG_1.bmp 1\n");
    run = RunCli("import-gcp " + Quoted(project) + " " + Quoted(gcp));
    EXPECT_EQ(run.status, 1) << system;
    EXPECT_NE(run.output.find(std::string("the coordinate system '") + system + "' is "),
              std::string::npos)
        << run.output;
    EXPECT_EQ(test::ReadText(project), before);
  }
  // A projected EPSG code whose digits begin like a geographic one's is taken.
  test::WriteText(gcp, "EPSG:43260\n1 2 3 4 5 IMG_1.bmp 1\n");
  // This stays last: the import succeeds and changes the project, which would then no longer equal
  // the text in before.
  EXPECT_EQ(RunCli("import-gcp " + Quoted(project) + " " + Quoted(gcp)).status, 0);
}

TEST_F(CliGcpTest, ExportNeedsASystemAndMarks) {
  auto run = RunCli("export-gcp " + Quoted(project) + " " + Quoted(dir.File("o.txt")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("The project has no coordinate system"), std::string::npos);
  // Gives the project a system and coordinates for point 3 but no mark on a photograph, so the
  // next export passes the first refusal and reaches the second.
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --system 'EPSG:32632' --point 3=1,2,3").status,
            0);
  run = RunCli("export-gcp " + Quoted(project) + " " + Quoted(dir.File("o.txt")));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("There are no marks of control points"), std::string::npos);
  // The control command refuses a geographic system just as the import does.
  EXPECT_EQ(RunCli("control " + Quoted(project) + " --system WGS84").status, 1);
}

}  // namespace
}  // namespace korvanel

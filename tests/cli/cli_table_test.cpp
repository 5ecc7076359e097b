#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

class CliTableTest : public test::PhotoTest {
 protected:
  // A saved project: one 640 x 480 photograph with a solved front camera (c = 400) and its
  // precisions, and the unit square at z = 5 as points 1 .. 4.
  void SetUp() override {
    auto doc = NewProject({Photo("a.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    CameraRecord& camera = doc->cameras[0];
    // The values are positional: three angles, X0, Y0, Z0, c, k1, k2, then the image height before
    // the width. Reordering the record's fields would silently change their meaning here.
    camera = {0, 0, 0, 0, 0, 0, 400, 0, 0, 480, 640};
    doc->cameraSigmas[0] = {0.1, 0.2, 0.3, 0.001, 0.002, 0.003, 2.5, 0, 0, 0, 0};
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      doc->SetPoint(1, k + 1, 320 + 80 * corners[k][0], 240 - 80 * corners[k][1]);
      // A coordinate is shifted by 1 and then multiplied by 1000, a precision is only multiplied:
      // z = 5 prints as 6000, and its 0.25 as 250.
      doc->SetWorldPoint(k + 1, corners[k][0], corners[k][1], 5, 0.0005, 0.001, 0.25);
    }
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }

  std::string project = dir.File("square.kpf");
};

TEST_F(CliTableTest, PrintsTheCoordinatesInAlignedColumns) {
  // Without a scale the coordinates are multiplied by 1000, after the initial frame's (1, 1, 1).
  const auto run = RunCli("table '" + project + "'", false);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "    X     Y      Z\n"
            "1  1000  1000  -4000\n"
            "2  2000  1000  -4000\n"
            "3  2000  2000  -4000\n"
            "4  1000  2000  -4000\n");

  // Precisions line up on their decimal point under a centred "±".
  const auto precise = RunCli("table '" + project + "' --set tableShowPrecision=1", false);
  EXPECT_EQ(precise.status, 0);
  EXPECT_EQ(precise.output,
            "    X     \xC2\xB1    Y    \xC2\xB1    Z     \xC2\xB1\n"
            "1  1000  0.5  1000  1  -4000  250\n"
            "2  2000  0.5  1000  1  -4000  250\n"
            "3  2000  0.5  2000  1  -4000  250\n"
            "4  1000  0.5  2000  1  -4000  250\n");

  // The viewer's decimals fix the coordinates, not their precisions; 9 is more than it shows.
  const struct {
    const char* decimals;
    const char* output;
  } cases[] = {{"2",
                "      X      \xC2\xB1      Y     \xC2\xB1     Z       \xC2\xB1\n"
                "1  1000.00  0.5  1000.00  1  -4000.00  250\n"
                "2  2000.00  0.5  1000.00  1  -4000.00  250\n"
                "3  2000.00  0.5  2000.00  1  -4000.00  250\n"
                "4  1000.00  0.5  2000.00  1  -4000.00  250\n"},
               {"9",
                "        X        \xC2\xB1        Y       \xC2\xB1       Z         \xC2\xB1\n"
                "1  1000.000000  0.5  1000.000000  1  -4000.000000  250\n"
                "2  2000.000000  0.5  1000.000000  1  -4000.000000  250\n"
                "3  2000.000000  0.5  2000.000000  1  -4000.000000  250\n"
                "4  1000.000000  0.5  2000.000000  1  -4000.000000  250\n"}};
  for (const auto& c : cases) {
    const auto run = RunCli(
        "table '" + project + "' --set tableShowPrecision=1 --set tableDecimals=" + c.decimals,
        false);
    EXPECT_EQ(run.status, 0) << c.decimals;
    EXPECT_EQ(run.output, c.output) << c.decimals;
  }
}

TEST_F(CliTableTest, CsvHasOneLinePerTableRowWithTheCellTexts) {
  // Coordinates in micrometres, everything else in six digits, whatever the viewer shows.
  const auto run = RunCli("table '" + project +
                              "' --csv --set tableShowCameras=1 --set tableShowPrecision=1 --set "
                              "tableDecimals=1",
                          false);
  EXPECT_EQ(run.status, 0);
  const std::string pm = "\xC2\xB1";
  EXPECT_EQ(run.output,
            ",alpha," + pm + ",beta," + pm + ",gamma," + pm + ",X0," + pm + ",Y0," + pm + ",Z0," +
                pm + ",c," + pm + ",k1," + pm + ",k2," + pm +
                "\n"
                "1,0,0.1,0,0.2,0,0.3,0.000000,1,0.000000,2,0.000000,3,400,2.5,0,0,0,0\n" +
                std::string(18, ',') + "\n" + ",X," + pm + ",Y," + pm + ",Z," + pm +
                std::string(12, ',') +
                "\n"
                "1,1000.000000,0.5,1000.000000,1,-4000.000000,250" +
                std::string(12, ',') +
                "\n"
                "2,2000.000000,0.5,1000.000000,1,-4000.000000,250" +
                std::string(12, ',') +
                "\n"
                "3,2000.000000,0.5,2000.000000,1,-4000.000000,250" +
                std::string(12, ',') +
                "\n"
                "4,1000.000000,0.5,2000.000000,1,-4000.000000,250" +
                std::string(12, ',') + "\n");
}

// The fields of one CSV line; the table's texts hold no quotes or commas.
std::vector<std::string> CsvLine(const std::string& csv, int line) {
  std::size_t at = 0;
  for (int k = 1; k < line; ++k) at = csv.find('\n', at) + 1;
  const std::string text = csv.substr(at, csv.find('\n', at) - at);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(text.substr(start, comma - start));
  fields.push_back(text.substr(start));
  return fields;
}

TEST_F(CliTableTest, CsvGivesBackTheSolutionWhereFourDigitsCannot) {
  // A camera and a point 11.69 m out, with the angles a solver leaves of zeros. The project file
  // keeps six digits of each solver value; the scale s = 1000.01 mm / 0.1 gives the products
  // more digits than that.
  auto doc = NewProject({Photo("b.bmp", 640, 480)});
  ASSERT_NE(doc, nullptr);
  doc->cameras[0] = {1.794e-43, -3e-35, 0.123457, 1.16901, 0, 0, 401.235, 0, 0, 480, 640};
  doc->cameraSigmas[0] = {0.1, 0.2, 0.3, 1.23456e-05, 0, 0, 2.5, 0, 0, 0, 0};
  // The file keeps the world points of marked points only.
  for (int p = 1; p <= 3; ++p) doc->SetPoint(1, p, 100 * p, 100);
  doc->SetWorldPoint(1, 0, 0, 5, 0, 0, 0);
  doc->SetWorldPoint(2, 0.16901, 0.25, 5.5, 1.23456e-05, 0.001, 0.25);
  doc->SetWorldPoint(3, 0.1, 0, 5, 0, 0, 0);
  doc->AddLine(1, 3);
  doc->scaleLine = 1;
  doc->scaleLength = 1000.01;
  const std::string far = dir.File("far.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(far));
  const double s = doc->ScaleFactor();
  double x = 0.16901, y = 0.25, z = 5.5;
  doc->ComputeModelFrame();
  doc->ToModelFrame(x, y, z);
  ASSERT_NEAR(x * s, 11690.216901, 1e-7);

  const auto run = RunCli("table '" + far + "' --csv --set tableShowCameras=1", false);
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> camera = CsvLine(run.output, 2);
  ASSERT_EQ(camera.size(), 10u);
  EXPECT_EQ(camera, (std::vector<std::string>{"1", "0", "0", "0.123457", "11690.216901", "0.000000",
                                              "0.000000", "401.235", "0", "0"}));
  const std::vector<std::string> point = CsvLine(run.output, 6);
  ASSERT_EQ(point.size(), 10u);
  ASSERT_EQ(point[0], "2");
  EXPECT_EQ(point[1], "11690.216901");
  EXPECT_NEAR(std::stod(point[2]), y * s, 1e-6);
  EXPECT_NEAR(std::stod(point[3]), z * s, 1e-6);

  // The precisions in six digits next to the coordinates.
  const auto precise = RunCli("table '" + far + "' --csv --set tableShowPrecision=1", false);
  ASSERT_EQ(precise.status, 0);
  EXPECT_EQ(CsvLine(precise.output, 3)[2], "0.123457");

  // The plain table keeps four digits.
  const auto plain = RunCli("table '" + far + "'", false);
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.output.find("1.169e+04"), std::string::npos);
  EXPECT_EQ(plain.output.find("11690"), std::string::npos);
}

// After `frame`, the origin point is 0 in every column, and the axis lines lie on the X axis and
// in the XY plane, although they are not at right angles.
TEST_F(CliTableTest, TheFrameCommandPutsTheOriginAtZero) {
  auto doc = NewProject({Photo("c.bmp", 640, 480)});
  ASSERT_NE(doc, nullptr);
  doc->cameras[0] = {0, 0, 0, 0, 0, 0, 400, 0, 0, 480, 640};
  const double world[3][3] = {{0.3, -0.2, 5}, {1.3, 0, 5.3}, {0.4, 0.8, 4.9}};
  for (int p = 1; p <= 3; ++p) {
    doc->SetPoint(1, p, 100 * p, 100);
    doc->SetWorldPoint(p, world[p - 1][0], world[p - 1][1], world[p - 1][2], 0, 0, 0);
  }
  doc->AddLine(1, 2);
  doc->AddLine(3, 1);
  const std::string framed = dir.File("framed.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(framed));
  const auto frame = RunCli("frame '" + framed + "' --x-axis 1 --y-axis 2", false);
  ASSERT_EQ(frame.status, 0) << frame.output;

  const auto run = RunCli("table '" + framed + "' --csv", false);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(CsvLine(run.output, 2),
            (std::vector<std::string>{"1", "0.000000", "0.000000", "0.000000"}));
  const std::vector<std::string> x = CsvLine(run.output, 3);
  ASSERT_EQ(x.size(), 4u);
  EXPECT_NEAR(std::stod(x[1]), 1000 * std::sqrt(1 + 0.2 * 0.2 + 0.3 * 0.3), 1e-6);
  EXPECT_NEAR(std::stod(x[2]), 0.0, 1e-6);
  EXPECT_NEAR(std::stod(x[3]), 0.0, 1e-6);
  const std::vector<std::string> y = CsvLine(run.output, 4);
  ASSERT_EQ(y.size(), 4u);
  EXPECT_GT(std::stod(y[2]), 900.0);
  EXPECT_NEAR(std::stod(y[3]), 0.0, 1e-6);
}

TEST_F(CliTableTest, UsageAndFailures) {
  for (const char* args :
       {"table", "table --csv", "table a.kpf b.kpf", "table a.kpf --cvs",
        "table a.kpf --set tableShowNothing=1", "table a.kpf --set tableDecimals=three"}) {
    const auto usage = RunCli(args);
    EXPECT_EQ(usage.status, 2) << args;
    EXPECT_NE(usage.output.find("usage: korvanel-cli"), std::string::npos) << args;
  }
  const auto absent = RunCli("table '" + dir.File("absent.kpf") + "' --csv");
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.output, "Error opening input file " + dir.File("absent.kpf") + "\n");
}

}  // namespace
}  // namespace korvanel

/*
 * Runs the table command on a saved project and compares the printed table, aligned or as CSV,
 * character for character. The fixture stores coordinates and precisions in model units, and the
 * program scales them on output, so the expected texts differ from the stored values. Most runs
 * pass false to RunCli to compare standard output alone.
 */
#include <gtest/gtest.h>

#include <string>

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
            "    X     Y     Z\n"
            "1  1000  1000  6000\n"
            "2  2000  1000  6000\n"
            "3  2000  2000  6000\n"
            "4  1000  2000  6000\n");

  // Precisions line up on their decimal point under a centred "±".
  const auto precise = RunCli("table '" + project + "' --set tableShowPrecision=1", false);
  EXPECT_EQ(precise.status, 0);
  // The sign takes two bytes but one column, so padding must count characters. It stands above the
  // middle of its column: over the point of 0.5 and over the 5 of 250.
  EXPECT_EQ(precise.output,
            "    X     \xC2\xB1    Y    \xC2\xB1   Z     \xC2\xB1\n"
            "1  1000  0.5  1000  1  6000  250\n"
            "2  2000  0.5  1000  1  6000  250\n"
            "3  2000  0.5  2000  1  6000  250\n"
            "4  1000  0.5  2000  1  6000  250\n");
}

TEST_F(CliTableTest, CsvHasOneLinePerTableRowWithTheCellTexts) {
  const auto run = RunCli(
      "table '" + project + "' --csv --set tableShowCameras=1 --set tableShowPrecision=1", false);
  EXPECT_EQ(run.status, 0);
  const std::string pm = "\xC2\xB1";
  // The camera rows are the widest, with a label and nine pairs of value and precision, 19 cells
  // or 18 commas. Point rows fill 7 cells and are padded with 12 commas, and the row between the
  // two blocks is empty. Angles and c keep their stored precisions, while X0's 0.001 prints as 1.
  EXPECT_EQ(run.output, ",alpha," + pm + ",beta," + pm + ",gamma," + pm + ",X0," + pm + ",Y0," +
                            pm + ",Z0," + pm + ",c," + pm + ",k1," + pm + ",k2," + pm +
                            "\n"
                            "1,0,0.1,0,0.2,0,0.3,0,1,0,2,0,3,400,2.5,0,0,0,0\n" +
                            std::string(18, ',') + "\n" + ",X," + pm + ",Y," + pm + ",Z," + pm +
                            std::string(12, ',') +
                            "\n"
                            "1,1000,0.5,1000,1,6000,250" +
                            std::string(12, ',') +
                            "\n"
                            "2,2000,0.5,1000,1,6000,250" +
                            std::string(12, ',') +
                            "\n"
                            "3,2000,0.5,2000,1,6000,250" +
                            std::string(12, ',') +
                            "\n"
                            "4,1000,0.5,2000,1,6000,250" +
                            std::string(12, ',') + "\n");
}

TEST_F(CliTableTest, UsageAndFailures) {
  // No test creates a.kpf, so status 2 instead of 1 shows that the arguments are judged before the
  // file is opened.
  for (const char* args : {"table", "table --csv", "table a.kpf b.kpf", "table a.kpf --cvs",
                           "table a.kpf --set tableShowNothing=1"}) {
    const auto usage = RunCli(args);
    EXPECT_EQ(usage.status, 2) << args;
    EXPECT_NE(usage.output.find("usage: korvanel-cli"), std::string::npos) << args;
  }
  const auto absent = RunCli("table '" + dir.File("absent.kpf") + "' --csv");
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.output, "Error opening input file\n");
}

}  // namespace
}  // namespace korvanel

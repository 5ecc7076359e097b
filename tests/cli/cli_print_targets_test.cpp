/*
 * Prints target sheets with the command-line tool, has pdftoppm turn the PDF into grey pictures
 * and searches those with FindTargets, so that a sheet is judged by what is on the page. Each page
 * adds to a count per id, and the first page also gives the centres from which the scale bar is
 * measured. Without pdftoppm that test is skipped. A second test needs no rendering: it tells
 * wrong usage, status 2, from a file that cannot be written, status 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/temp_dir.h"
#include "vision/target_finder.h"

namespace korvanel {
namespace {

using test::RunCli;

constexpr int kDotsPerInch = 300;

struct Pgm {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// A binary PGM as pdftoppm -gray writes it (no comments, maximum 255).
bool ReadPgm(const std::string& path, Pgm& pgm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> pgm.width >> pgm.height >> maximum;
  // Takes exactly the one whitespace byte after the maximum. Skipping none would shift the picture
  // by a byte, and skipping more could eat pixels whose value is that of a blank.
  in.get();
  // A page that does not exist fails here too, as nothing was read into magic; the caller uses
  // that to find the end of the pages.
  if (magic != "P5" || maximum != 255 || pgm.width <= 0 || pgm.height <= 0) return false;
  pgm.pixels.resize(static_cast<std::size_t>(pgm.width) * pgm.height);
  in.read(reinterpret_cast<char*>(pgm.pixels.data()),
          static_cast<std::streamsize>(pgm.pixels.size()));
  return static_cast<bool>(in);
}

bool HavePdftoppm() {
  return std::system("pdftoppm -v > /dev/null 2>&1") == 0;
}

struct SheetCase {
  const char* dictionary;
  int first, last;
  double sizeMm;
  int firstPoint;
};

class PrintTargetsTest : public ::testing::TestWithParam<SheetCase> {
 protected:
  test::TempDir dir;
};

// The sheet read back: rendered by another program, searched, every id it printed is found once,
// and the scale bar's two centres lie the written distance apart on the page.
TEST_P(PrintTargetsTest, TheRenderedSheetGivesEveryIdAndItsScaleDistance) {
  if (!HavePdftoppm()) GTEST_SKIP() << "pdftoppm is not installed";
  const SheetCase c = GetParam();
  const std::string pdf = dir.File("sheet.pdf");
  auto run = RunCli("print-targets '" + pdf + "' --dictionary " + c.dictionary + " --ids " +
                    std::to_string(c.first) + "-" + std::to_string(c.last) + " --size-mm " +
                    std::to_string(c.sizeMm) + " --first-point " + std::to_string(c.firstPoint));
  ASSERT_EQ(run.status, 0) << run.output;
  // A point number is the first point plus the id: the second sheet starts at 1 + 580 = 581, so
  // its bar joins 581 and 582.
  const std::string scale = "scale bar: points " + std::to_string(c.firstPoint + c.first) +
                            " and " + std::to_string(c.firstPoint + c.first + 1) + ", ";
  const std::size_t at = run.output.find(scale);
  ASSERT_NE(at, std::string::npos) << run.output;
  const double distanceMm = std::stod(run.output.substr(at + scale.size()));

  ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(kDotsPerInch) + " -gray '" + pdf + "' '" +
                         dir.File("page") + "'")
                            .c_str()),
            0);
  const TargetSearch search{.dictionary = *FindTargetDictionary(c.dictionary)};
  std::map<int, int> seen;
  std::map<int, TargetPosition> firstPage;
  for (int page = 1;; ++page) {
    Pgm pgm;
    if (!ReadPgm(dir.File("page-" + std::to_string(page) + ".pgm"), pgm)) break;
    EXPECT_EQ(pgm.width, static_cast<int>(std::lround(210 / 25.4 * kDotsPerInch)));
    const TargetFindings found =
        FindTargets(GreyPicture{pgm.pixels.data(), pgm.width, pgm.height, pgm.width}, search);
    for (const FoundTarget& t : found.targets) {
      ++seen[t.id];
      if (page == 1) firstPage[t.id] = t.centre;
    }
  }
  // Looking up an id that was not found inserts it with 0, so the size checked next cannot fall
  // short of the range; it exceeds it when an id outside was found.
  for (int id = c.first; id <= c.last; ++id) EXPECT_EQ(seen[id], 1) << "id " << id;
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.last - c.first + 1));
  ASSERT_TRUE(firstPage.count(c.first) && firstPage.count(c.first + 1));
  const TargetPosition a = firstPage[c.first], b = firstPage[c.first + 1];
  // Dots to inches to millimetres: 1181.1 dots would be 100 mm, for which the check below allows
  // an error of 0.1 mm.
  const double measuredMm = std::hypot(b.x - a.x, b.y - a.y) / kDotsPerInch * 25.4;
  EXPECT_NEAR(measuredMm, distanceMm, distanceMm * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Sheets, PrintTargetsTest,
                         ::testing::Values(SheetCase{"4X4_50", 0, 13, 30.0, 101},
                                           SheetCase{"APRILTAG_36H11", 580, 586, 42.5, 1}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                           return std::string(info.param.dictionary);
                         });

TEST(PrintTargetsUsage, WhatCannotBePrintedIsAUsageError) {
  const std::string sheet = " /nonexistent/sheet.pdf ";
  // The folder does not exist, yet each of these must give 2, so wrong arguments are reported
  // ahead of any failure to write. Ids in 4X4_50 end at 49, and 4999 + 3 passes 5000, the highest
  // point number.
  for (const char* args :
       {"--dictionary 4X4_50 --ids 0-3", "--dictionary 4X4_50 --size-mm 30",
        "--ids 0-3 --size-mm 30", "--dictionary 4X4_50 --ids 0-50 --size-mm 30",
        "--dictionary 4X4_50 --ids 5-3 --size-mm 30", "--dictionary 4X4_50 --ids 0-3 --size-mm 4",
        "--dictionary 4X4_50 --ids 0-3 --size-mm 300", "--dictionary 4X4 --ids 0-3 --size-mm 30",
        "--dictionary 4X4_50 --ids 0-3 --size-mm 30 --first-point 4999"}) {
    const auto run = RunCli("print-targets" + sheet + args);
    EXPECT_EQ(run.status, 2) << args << ": " << run.output;
  }
  const auto run = RunCli("print-targets" + sheet + "--dictionary 4X4_50 --ids 0-3 --size-mm 30");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("could not write /nonexistent/sheet.pdf"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace korvanel

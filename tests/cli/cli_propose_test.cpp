// korvanel-cli propose on a copy of the sample house, calculated, with some marks hidden.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

// Position and correlation stay text because a row without a match leaves them empty, which stod
// would throw on.
struct Row {
  int point = 0, photograph = 0;
  std::string x, y, correlation;
  int accepted = -1;
};

// The CSV after its header; fails the test on a line of another form.
std::vector<Row> Rows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "point,photograph,x,y,correlation,accepted");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // getline yields no field after a final comma, so "a,b," would count as two; the empty third
    // is added by hand.
    if (!line.empty() && line.back() == ',') f.push_back("");
    EXPECT_EQ(f.size(), 6u) << line;
    if (f.size() != 6) continue;
    rows.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], f[3], f[4], std::stoi(f[5])});
  }
  return rows;
}

// Point 19, a window corner, keeps its marks on its first two photographs; point `Flat` is new,
// marked once where no template fits (against the corner of photograph 1).
class CliProposeTest : public test::PhotoTest {
 protected:
  static constexpr int kPoint = 19;

  void SetUp() override {
    for (const auto& entry : std::filesystem::directory_iterator(KORVANEL_SAMPLE_DIR)) {
      std::filesystem::copy(entry.path(), dir.File(entry.path().filename().string()));
    }
    // Calculated while all marks are still there, so the cameras are solved before any mark is
    // hidden. The tool saves into the copied project, which is therefore opened only afterwards.
    const auto run = RunCli("calculate house.kpf", true, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    CKorvanelDoc* doc = projects.OpenProject(project);
    ASSERT_NE(doc, nullptr);
    int kept = 0;
    for (int i = 1; i <= doc->imageCount; ++i) {
      // kept goes up only where the point is marked, because || stops at the first true test:
      // marks one and two stay, and from the third on they are remembered and then deleted.
      if (!doc->IsPointSet(i, kPoint) || ++kept <= 2) continue;
      const ImagePoint mark = doc->marks.At(i, kPoint);
      hidden.push_back({i, mark});
      doc->DeletePoint(i, kPoint);
    }
    flat = doc->AddPointAtNextNumber(1, 2.0, 2.0);
    ASSERT_TRUE(doc->OnSaveDocument(project));
    projects.CloseProject(*doc);
    ASSERT_GE(hidden.size(), 3u);
  }

  std::string project = dir.File("house.kpf");
  std::vector<std::pair<int, ImagePoint>> hidden;
  int flat = 0;
};

TEST_F(CliProposeTest, RowsPerPhotographWithoutTheMarkAndAcceptOnlyWhenAsked) {
  const auto before = std::filesystem::last_write_time(project);
  const auto run =
      RunCli("propose house.kpf --points " + std::to_string(kPoint) + "," + std::to_string(flat),
             false, dir.path());
  ASSERT_EQ(run.status, 0);
  const std::vector<Row> rows = Rows(run.output);
  int accepted = 0, flatRows = 0;
  for (const Row& row : rows) {
    if (row.point == flat) {
      // Nothing to correlate: the row is there, with empty position and correlation.
      ++flatRows;
      EXPECT_EQ(row.x + row.y + row.correlation, "");
      EXPECT_EQ(row.accepted, 0);
      continue;
    }
    ASSERT_EQ(row.point, kPoint);
    for (const auto& [image, mark] : hidden) {
      // Only accepted rows are held against the hidden marks; the position in a refused row is not
      // checked.
      if (image != row.photograph || row.accepted != 1) continue;
      ++accepted;
      EXPECT_LT(std::hypot(std::stod(row.x) - mark.x, std::stod(row.y) - mark.y), 2.0) << image;
      EXPECT_GE(std::stod(row.correlation), 0.8);
    }
  }
  // One row for each photograph on which this point is unmarked. It was marked on photograph 1
  // only, so 5 rows belong to six photographs.
  EXPECT_EQ(flatRows, 5);
  EXPECT_GE(accepted, 3);
  // Without --accept the project is only read.
  EXPECT_EQ(std::filesystem::last_write_time(project), before);

  const auto accept =
      RunCli("propose house.kpf --points " + std::to_string(kPoint) + " --accept -o out.kpf", false,
             dir.path());
  ASSERT_EQ(accept.status, 0);
  // The first run asked for point 19 ahead of the other, so its rows lead that output. This run
  // asks for it alone and must print the same text up to there: --accept changes what is saved,
  // not what is proposed.
  EXPECT_EQ(accept.output, run.output.substr(0, accept.output.size()));
  CKorvanelDoc* out = projects.OpenProject(dir.File("out.kpf"));
  ASSERT_NE(out, nullptr);
  int set = 0;
  for (const Row& row : Rows(accept.output)) {
    EXPECT_EQ(out->IsPointSet(row.photograph, kPoint), row.accepted == 1) << row.photograph;
    if (row.accepted != 1) continue;
    ++set;
    const ImagePoint mark = out->marks.At(row.photograph, kPoint);
    // The tolerance is half a unit in the third decimal, which leaves room for positions rounded
    // in the CSV.
    EXPECT_NEAR(mark.x, std::stod(row.x), 5e-4);
    EXPECT_NEAR(mark.y, std::stod(row.y), 5e-4);
  }
  EXPECT_EQ(set, accepted);
  EXPECT_EQ(std::filesystem::last_write_time(project), before);
}

TEST_F(CliProposeTest, UsageErrors) {
  // In turn: no value, a value that is no number, a point below 1, -o without --accept, and no
  // project at all.
  for (const char* args :
       {"propose house.kpf --points", "propose house.kpf --points 1,x",
        "propose house.kpf --points 0", "propose house.kpf -o out.kpf", "propose"}) {
    EXPECT_EQ(RunCli(args, true, dir.path()).status, 2) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.kpf")));
}

}  // namespace
}  // namespace korvanel

#include "model/control_points.h"
#include "model/control_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/doc_fixture.h"
#include "model/project_file.h"
#include "solver/camera_model.h"

namespace korvanel {
namespace {

using test::DocTest;

ControlSet SurveyedSet() {
  ControlSet set;
  set.points.push_back({1, 512345678.912345, 5712345678.0625, 212345.1, 2.0, 3.0, false, true});
  ControlPoint height;
  height.point = 2;
  height.z = -0.1;
  height.sigmaZ = 0.0;
  set.points.push_back(height);
  ControlPoint plan;
  plan.point = 4999;
  plan.x = 1.0 / 3.0;
  plan.y = 2e-7;
  plan.check = true;
  plan.use = false;
  set.points.push_back(plan);
  set.distances.push_back({3, 7, 1000.0000001, 0.5, false, true});
  set.distances.push_back({7, 3, 250.25, 0.0, true, false});
  set.coordinateSystem = "ETRS89 / UTM zone 32N";
  return set;
}

// Surveyed coordinates need every digit: the records must give back the same doubles, and the
// text written again must be the same text.
TEST_F(DocTest, ControlRecordsKeepTheSetExactly) {
  doc.SetControl(SurveyedSet());
  doc.adjustedFrame =
      AdjustedFrame{6818.712345678901, 512000000.25, 5712000000.125, -0.1, 9, 0.4321};
  const std::optional<std::string> text = ProjectRecordsText(doc);
  ASSERT_TRUE(text.has_value());
  EXPECT_LT(text->find("CONTROLSYSTEM"), text->find("0\r\nEOF"));

  CKorvanelDoc read(services.Get());
  ASSERT_TRUE(ReadProjectRecordsText(read, *text));
  EXPECT_EQ(read.control, SurveyedSet());
  EXPECT_EQ(read.adjustedFrame, doc.adjustedFrame);
  EXPECT_EQ(ProjectRecordsText(read), text);
}

// Records that name no usable point store nothing, and do not disturb the records after them.
TEST_F(DocTest, ControlRecordsWithoutUsablePointsAreLeftOut) {
  const std::string header = "1123\r\nKorvanel file format 1.0\r\n";
  const char* records[] = {
      "0\r\nCONTROLPOINT\r\n200\r\n0\r\n10\r\n1\r\n20\r\n2\r\n30\r\n3\r\n",
      "0\r\nCONTROLPOINT\r\n200\r\n5001\r\n30\r\n3\r\n",
      "0\r\nCONTROLPOINT\r\n200\r\n5\r\n",                             // no coordinate
      "0\r\nCONTROLPOINT\r\n200\r\n5\r\n10\r\nnan\r\n20\r\n1\r\n",     // X not a number
      "0\r\nCONTROLDISTANCE\r\n200\r\n3\r\n201\r\n3\r\n40\r\n10\r\n",  // one point twice
      "0\r\nCONTROLDISTANCE\r\n200\r\n3\r\n40\r\n10\r\n",              // one end missing
  };
  for (const char* record : records) {
    CKorvanelDoc read(services.Get());
    ASSERT_TRUE(ReadProjectRecordsText(
        read, header + record + "0\r\nCONTROLPOINT\r\n200\r\n9\r\n30\r\n4.5\r\n0\r\nEOF\r\n"));
    ASSERT_EQ(read.control.points.size(), 1u) << record;
    EXPECT_EQ(read.control.points[0].point, 9) << record;
    EXPECT_TRUE(read.control.distances.empty()) << record;
  }
}

TEST_F(DocTest, ControlChangesUndoAndRedo) {
  ControlSet first;
  first.points.push_back({5, 1, 2, 3});
  doc.SetControl(first);
  doc.EndUserAction();
  doc.SetControl(SurveyedSet());
  doc.EndUserAction();
  doc.Undo();
  EXPECT_EQ(doc.control, first);
  doc.Undo();
  EXPECT_TRUE(doc.control.Empty());
  doc.Redo();
  EXPECT_EQ(doc.control, first);
  doc.Redo();
  EXPECT_EQ(doc.control, SurveyedSet());
}

class ControlFrameTest : public DocTest {
 protected:
  // Solved points, and control points at s R (x, y, -z) + t of them (a half turn about Z).
  void Survey(const std::vector<Point3>& solved, double s = 1000.0, bool local = false) {
    const Matrix r = RotationMatrix(0, 0, 180);
    const double projected[3] = {512000000.0, 5712000000.0, 200000.0};
    const double site[3] = {10000.0, 10000.0, 500.0};
    const double* t = local ? site : projected;
    ControlSet set;
    for (std::size_t k = 0; k < solved.size(); ++k) {
      const Point3& p = solved[k];
      const int number = static_cast<int>(k) + 1;
      doc.SetWorldPoint(number, p.x, p.y, p.z, 0.001, 0.001, 0.001);
      const double f[3] = {p.x, p.y, -p.z};
      double target[3];
      for (int i = 0; i < 3; ++i) {
        target[i] = t[i];
        for (int j = 0; j < 3; ++j) target[i] += s * r.Get(i + 1, j + 1) * f[j];
      }
      set.points.push_back({number, target[0], target[1], target[2]});
    }
    doc.SetControl(set);
  }
};

const std::vector<Point3> kSolved = {
    {0.1, 0.2, 3.0}, {1.3, -0.4, 3.5}, {-0.8, 0.9, 2.7}, {0.5, 1.4, 4.1}};

// With control points the model frame is theirs: every point lands on its surveyed coordinates,
// a half turn and georeferenced offsets included; the axis lines play no part.
TEST_F(ControlFrameTest, ModelCoordinatesAreTheControlCoordinates) {
  Survey(kSolved, 2500.0);
  doc.xAxisLine = 1;  // would be ignored even if it were a line
  EXPECT_NEAR(doc.ScaleFactor(), 2500.0, 1e-9);
  doc.ComputeModelFrame();
  for (const ControlPoint& p : doc.control.points) {
    double x, y, z;
    doc.GetWorldPoint(p.point, x, y, z);
    doc.ToModelFrame(x, y, z);
    const double s = doc.ScaleFactor();
    EXPECT_NEAR(x * s, p.x, 1e-5) << p.point;
    EXPECT_NEAR(y * s, p.y, 1e-5) << p.point;
    EXPECT_NEAR(z * s, p.z, 1e-5) << p.point;
  }
  EXPECT_FALSE(ControlFrameNote(doc).empty());

  // Without control points the frame is the origin's and the axes' again (here none of them).
  doc.SetControl({});
  doc.ComputeModelFrame();
  double x = 2, y = 3, z = 4;
  doc.ToModelFrame(x, y, z);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 4.0);
  EXPECT_EQ(z, -3.0);
}

// Too few or unusable control points: the frame stays the Parts' and the user is told what is
// missing.
TEST_F(ControlFrameTest, SaysWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<void(ControlSet&)> change;
    const char* says;
  } cases[] = {
      {"two points", [](ControlSet& s) { s.points.resize(2); }, "it has 2."},
      {"a height point",
       [](ControlSet& s) {
         s.points.resize(3);
         s.points[2].x = s.points[2].y = NOT_SET;
       },
       "it has 2 (control point 3 has no X and Y)."},
      {"a check point", [](ControlSet& s) { s.points.resize(3), s.points[0].check = true; },
       "it has 2."},
      {"not calculated",
       [](ControlSet& s) {
         s.points.resize(3);
         s.points[1].point = 40;
       },
       "it has 2 (control point 40 is not calculated)."},
  };
  for (const Case& c : cases) {
    Survey(kSolved);
    ControlSet set = doc.control;
    c.change(set);
    doc.SetControl(set);
    const ControlFit fit = FitControl(doc);
    EXPECT_FALSE(fit.transform.has_value()) << c.what;
    EXPECT_NE(fit.missing.find(c.says), std::string::npos) << c.what << ": " << fit.missing;
    EXPECT_EQ(doc.ScaleFactor(), 1000.0) << c.what;
    EXPECT_TRUE(ControlFrameNote(doc).empty()) << c.what;
  }
  Survey({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}});
  EXPECT_NE(FitControl(doc).missing.find("lie on one line"), std::string::npos);
  doc.SetControl({});
  EXPECT_EQ(FitControl(doc).missing, "");
}

// Without control points, scale distances set the scale together with the scale line; check
// distances and unused ones take no part.
TEST_F(DocTest, ScaleDistancesSetTheScale) {
  doc.SetWorldPoint(1, 0, 0, 0, 0, 0, 0);
  doc.SetWorldPoint(2, 2, 0, 0, 0, 0, 0);
  doc.SetWorldPoint(3, 0, 4, 0, 0, 0, 0);
  ControlSet set;
  set.distances.push_back({1, 2, 2000.0, 1.0, false, true});
  set.distances.push_back({1, 3, 4400.0, 1.0, false, true});
  set.distances.push_back({2, 3, 1.0, 1.0, true, true});
  set.distances.push_back({2, 3, 1.0, 1.0, false, false});
  doc.SetControl(set);
  // Least squares of L = s d with equal weights: (2000 * 2 + 4400 * 4) / (4 + 16).
  EXPECT_DOUBLE_EQ(doc.ScaleFactor(), 1080.0);
}

// A control point typed with X and Y swapped is named first, with what it does to the others.
TEST_F(ControlFrameTest, NamesTheControlPointThatDoesNotFit) {
  const std::vector<Point3> solved = {{0.1, 0.2, 3.0},   {1.3, -0.4, 3.5},  {-0.8, 0.9, 2.7},
                                      {0.5, 1.4, 4.1},   {-1.1, -0.9, 3.3}, {0.6, 0.1, 3.8},
                                      {-0.3, -1.2, 2.9}, {1.0, 0.8, 3.1}};
  // A site grid whose X and Y are alike, where a swap is a few hundred millimetres.
  Survey(solved, 1000.0, true);
  ControlSet set = doc.control;
  // A few millimetres of survey noise on every point, then the typing error on point 5.
  const double noise[8][3] = {{1, -2, 0}, {-1, 1, 2}, {0, 2, -1}, {2, -1, 0},
                              {-1, 0, 1}, {1, -1, 2}, {0, 1, -2}, {-2, 0, 1}};
  for (std::size_t k = 0; k < set.points.size(); ++k) {
    set.points[k].x += noise[k][0];
    set.points[k].y += noise[k][1];
    set.points[k].z += noise[k][2];
  }
  std::swap(set.points[4].x, set.points[4].y);
  doc.SetControl(set);
  const ControlReport report = MakeControlReport(doc);
  // The swap is 200 mm on each axis; the other points keep their 1 to 2 mm of noise.
  const std::string named =
      "Probably wrong: control point 5 (\xCE\x94X 200 mm; without it the control RMS falls from ";
  EXPECT_EQ(report.blunder.substr(0, named.size()), named) << report.blunder;
  EXPECT_EQ(report.blunder.substr(report.blunder.size() - 9), " to 2 mm)") << report.blunder;
  EXPECT_EQ(ControlReportText(report).find("Probably wrong"), report.frame.size() + 1)
      << "named first, after the frame";

  // Without the typing error nothing is named.
  std::swap(set.points[4].x, set.points[4].y);
  doc.SetControl(set);
  EXPECT_EQ(MakeControlReport(doc).blunder, "");
}

}  // namespace
}  // namespace korvanel

/*
 * Checks the wording a user reads when a calculated model looks wrong, by comparing whole messages
 * or their beginnings. ModelDoubts gets residuals, suspect marks and, optionally, an unconfirmed
 * flag and a depth summary. It gives at most one doubt about the model, with depths taking
 * precedence over residuals and residuals over the flag, and then one line for each suspect mark.
 * HeldPointsText is a separate text for points that were not placed. Noisy supplies repeatable
 * residuals, so no test depends on a random generator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// n residuals of marks merely noisy at about `sigma` pixels: the distances of normal errors in x
// and y, at evenly spaced quantiles of their distribution.
std::vector<double> Noisy(int n, double sigma) {
  std::vector<double> residuals;
  for (int k = 0; k < n; ++k) {
    // The half step keeps u strictly between 0 and 1, so the logarithm stays finite: for n = 100
    // it runs from 0.005 to 0.995.
    const double u = (k + 0.5) / n;
    residuals.push_back(sigma * std::sqrt(-2.0 * std::log(1.0 - u)));
  }
  return residuals;
}

TEST(ModelDoubts, AModelIsDoubtedOnlyWhenItsResidualsAreFarBeyondItsBestMarks) {
  struct Case {
    const char* what;
    std::vector<double> residuals;
    bool doubted;
  };
  std::vector<double> wrong = Noisy(60, 0.5);
  for (int k = 0; k < 40; ++k) wrong.push_back(5.0 + k);  // a model bent away from 40 marks
  std::vector<double> fewBad = Noisy(200, 0.5);
  fewBad.insert(fewBad.end(), {6.0, 8.0, 9.0});  // a few poor marks in a sound model
  // The RMS comes to about sqrt(9 / 51) = 0.42 pixels, so the single 3.0 raises no doubt.
  std::vector<double> tight = Noisy(50, 0.01);
  tight.push_back(3.0);  // far beyond the others, but the RMS is still a careful marker's
  const Case cases[] = {
      {"merely noisy at 0.5 px", Noisy(100, 0.5), false},
      {"merely noisy at 2.5 px", Noisy(100, 2.5), false},
      {"a few poor marks", fewBad, false},
      {"below a pixel", tight, false},
      {"a wrong model", wrong, true},
      {"too few marks to judge", {0.1, 30.0, 40.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ModelDoubts(c.residuals, {});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // an empty text counts as not doubted.
    EXPECT_EQ(text.rfind("The model may be wrong: its residuals (RMS ", 0) == 0, c.doubted) << text;
  }
  // The RMS is sqrt((6 * 0.25 + 2 * 900) / 8) = 15.006, printed as 15.01. Eight residuals are
  // enough to be judged, while the three in the table above are not.
  EXPECT_EQ(ModelDoubts({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 30.0, 30.0}, {}),
            "The model may be wrong: its residuals (RMS 15.01 pixels, largest 30.00 pixels) are "
            "far larger than its best-fitting marks suggest (0.90 pixels). Check the references "
            "of the points with the largest residuals.");
}

TEST(ModelDoubts, SuspectMarksAreListedOneALineAfterTheDoubt) {
  // The fields are point, photograph, residual, and the RMS with and without the mark. The
  // residual 31.456 checks the rounding to two decimals.
  const std::vector<SuspectMark> suspects = {{12, 3, 31.456, 4.5, 0.61}, {7, 3, 29.0, 4.5, 1.2}};
  EXPECT_EQ(ModelDoubts(Noisy(100, 0.5), suspects),
            "Probably wrong: point 12 on photograph 3 (residual 31.46 px; without it the RMS falls "
            "from 4.50 to 0.61 px)\n"
            "Probably wrong: point 7 on photograph 3 (residual 29.00 px; without it the RMS falls "
            "from 4.50 to 1.20 px)");
  // When both parts are present a blank line separates them; suspect lines among themselves are
  // separated by a single line break, with none after the last.
  const std::string both = ModelDoubts({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 30.0, 30.0}, suspects);
  EXPECT_NE(both.find("largest residuals.\n\nProbably wrong: point 12 on photograph 3"),
            std::string::npos)
      << both;
  EXPECT_EQ(ModelDoubts(Noisy(100, 0.5), {}), "");
}

TEST(ModelDoubts, HeldPointsAreNamedOneALine) {
  EXPECT_EQ(HeldPointsText({}), "");
  EXPECT_EQ(HeldPointsText({8, 401}),
            "Point 8 was not placed: its rays are almost parallel\n"
            "Point 401 was not placed: its rays are almost parallel");
}

TEST(ModelDoubts, AModelNoSecondWayConfirmedMayBeWrongHoweverWellItFits) {
  // Four equal residuals fit evenly, so only the third argument can cause this message.
  const std::string text = ModelDoubts({0.5, 0.5, 0.5, 0.5}, {}, true);
  EXPECT_EQ(text,
            "The model may be wrong: the usual calculation failed, and the model (RMS 0.50 pixels, "
            "largest residual 0.50 pixels) was found from only one of its starting positions. "
            "Check it against the photographs, or add points and calculate again.");
  // Residuals that doubt it say more than that.
  EXPECT_EQ(ModelDoubts({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 30.0, 30.0}, {}, true)
                .rfind("The model may be wrong: its residuals", 0),
            0u);
}

TEST(ModelDoubts, APhotographWithItsPointsBehindItDoubtsTheModelAndAFewNameTheirMarks) {
  DepthSummary depths;
  depths.image = 3;
  depths.behind = 196;
  depths.marked = 196;
  // The test sets the verdict itself; the counts beside it supply the numbers in the message.
  depths.wrong = true;
  // Residuals as even as noise say nothing; the depths do, before anything else.
  EXPECT_EQ(ModelDoubts(Noisy(100, 0.5), {}, false, depths),
            "The model may be wrong: 196 of the 196 points of photograph 3 lie behind it.");
  // Here all three reasons for doubt hold at once, and only the depth message appears.
  EXPECT_EQ(ModelDoubts({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 30.0, 30.0}, {}, true, depths),
            "The model may be wrong: 196 of the 196 points of photograph 3 lie behind it.");
  SuspectMark behind;
  behind.point = 8;
  behind.image = 2;
  behind.residual = 0.42;
  // This flag changes the reason in brackets: the RMS comparison gives way to the position behind
  // the photograph, and even a residual of 0.42 px is listed.
  behind.behind = true;
  EXPECT_EQ(ModelDoubts(Noisy(100, 0.5), {behind}),
            "Probably wrong: point 8 on photograph 2 (residual 0.42 px; the point lies behind the "
            "photograph)");
}

}  // namespace
}  // namespace korvanel

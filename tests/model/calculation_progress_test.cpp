/*
 * Feeds a solver's raw status texts through the progress adapter and checks what reaches the
 * recording status: the text shown, the bar and the stop function. The cases share one adapter and
 * build on each other, so their order matters.
 */
#include "model/calculation_progress.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvanel {
namespace {

TEST(CalculationProgressTest, TheSolversTextsBecomeStepsAndTheBarCountsThePhotographsReached) {
  RecordingStatusText status;
  int stops = 0;
  // Held in an optional so that reset() can end its life while the status is still there to be
  // inspected.
  std::optional<CalculationProgress> progress;
  progress.emplace(status, 5, [&] { ++stops; });
  EXPECT_EQ(status.progress(), std::make_pair(0, 5));
  struct Case {
    const char* solver;
    const char* shown;
    std::pair<int, int> bar;
  };
  // The bar counts distinct photographs: 1 and 2 give 2, adding 4 gives 3, and adding 5 gives 4.
  // The count survives the adjustment steps in between, although they show an empty bar.
  const Case cases[] = {
      {"Calculating (1,2)", "Orienting photograph 2 of 5", {2, 5}},
      {"Calculating (1,2)...", "Orienting photograph 2 of 5", {2, 5}},  // no photograph twice
      {"Calculating (2,4)", "Orienting photograph 4 of 5", {3, 5}},
      {"Calculating", "Adjusting the model", {0, 0}},
      {"Calculating...", "Adjusting the model", {0, 0}},
      {"Adjusting: iteration 3, RMS 0.71 px", "Adjusting: iteration 3, RMS 0.71 px", {0, 0}},
      {"Calculating", "Adjusting: iteration 3, RMS 0.71 px", {0, 0}},  // the last one stays
      {"Calculating (9,5)", "Orienting photograph 5 of 5", {4, 5}},    // 9 is no photograph
      {"Calculating", "Adjusting the model", {0, 0}},                  // a new adjustment
      {"Calculation interrupted", "Calculation interrupted", {0, 0}},
  };
  for (const Case& c : cases) {
    progress->SetStatusText(c.solver);
    EXPECT_EQ(status.last(), c.shown) << c.solver;
    EXPECT_EQ(status.progress(), c.bar) << c.solver;
  }
  ASSERT_TRUE(status.stop());
  status.stop()();
  EXPECT_EQ(stops, 1);
  // Destruction must withdraw the stop function, which would otherwise outlive the object that
  // offered it.
  progress.reset();
  EXPECT_EQ(status.progress(), std::make_pair(-1, -1));
  EXPECT_FALSE(status.stop());
}

}  // namespace
}  // namespace korvanel

/*
 * Checks how the records of two calculation passes combine into one verdict on the kept model:
 * which path found it, whether it remains unconfirmed, and whether the user's calculation was
 * stopped. Each case fills a summary by hand from two pass records, so no solver runs.
 */
#include "model/calculation_summary.h"

#include <gtest/gtest.h>

namespace korvanel {
namespace {

PassSummary Solved(ModelPath path, bool unconfirmed) {
  PassSummary pass;
  pass.outcome = Outcome::kSucceeded;
  pass.attempts = 1;
  pass.path = path;
  pass.unconfirmed = unconfirmed;
  return pass;
}

// The model kept is pass 2's refinement of pass 1's: how pass 1 found it stays on the record.
TEST(CalculationSummary, TheKeptModelCarriesTheDoubtsOfBothPasses) {
  const ModelPath usual = ModelPath::kUsual;
  const ModelPath starts = ModelPath::kDampedFromStarts;
  const ModelPath chain = ModelPath::kDampedFromIncremental;
  const struct {
    const char* name;
    PassSummary first, second;
    bool secondKept;
    ModelPath path;
    bool unconfirmed;
  } cases[] = {
      {"both usual", Solved(usual, false), Solved(usual, false), true, usual, false},
      {"pass 1 damped and unconfirmed", Solved(starts, true), Solved(usual, false), true, starts,
       true},
      {"pass 1 from the chain", Solved(chain, false), Solved(starts, false), true, chain, false},
      {"pass 2 from the chain", Solved(usual, false), Solved(chain, true), true, chain, false},
      // Pass 2's damped steps start at pass 1's model, which confirms them.
      {"pass 2 damped and unconfirmed", Solved(usual, false), Solved(starts, true), true, starts,
       false},
      {"pass 2 usual and unconfirmed", Solved(usual, false), Solved(usual, true), true, usual,
       true},
      {"pass 2 not kept", Solved(starts, true), Solved(chain, false), false, starts, true},
      {"pass 2 failed", Solved(usual, false), PassSummary{}, false, usual, false},
      {"nothing solved", PassSummary{}, PassSummary{}, false, ModelPath::kNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CalculationSummary summary;
    summary.first = c.first;
    summary.second = c.second;
    summary.secondKept = c.secondKept;
    EXPECT_EQ(summary.Path(), c.path);
    EXPECT_EQ(summary.Unconfirmed(), c.unconfirmed);
    EXPECT_FALSE(summary.Stopped());
  }
  // A stop in pass 2 must show even though pass 1 succeeded and left a model.
  CalculationSummary stopped;
  stopped.first = Solved(usual, false);
  stopped.second.outcome = Outcome::kStopped;
  EXPECT_TRUE(stopped.Stopped());
}

}  // namespace
}  // namespace korvanel

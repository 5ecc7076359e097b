#include "solver/uniform_random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace korvanel {
namespace {

// ran3 as printed in Numerical Recipes in C (2nd edition), with its static state moved into an
// object and the result in double: the oracle for SubtractiveRandom.
class PrintedRan3 {
 public:
  double operator()(long* idum) {
    const long MBIG = 1000000000;
    const long MSEED = 161803398;
    const long MZ = 0;
    const double FAC = 1.0 / MBIG;
    long mj, mk;
    int i, ii, k;

    if (*idum < 0 || iff == 0) {
      iff = 1;
      mj = labs(MSEED - labs(*idum));
      mj %= MBIG;
      ma[55] = mj;
      mk = 1;
      for (i = 1; i <= 54; i++) {
        ii = (21 * i) % 55;
        ma[ii] = mk;
        mk = mj - mk;
        if (mk < MZ) mk += MBIG;
        mj = ma[ii];
      }
      for (k = 1; k <= 4; k++)
        for (i = 1; i <= 55; i++) {
          ma[i] -= ma[1 + (i + 30) % 55];
          if (ma[i] < MZ) ma[i] += MBIG;
        }
      inext = 0;
      inextp = 31;
      *idum = 1;
    }
    if (++inext == 56) inext = 1;
    if (++inextp == 56) inextp = 1;
    mj = ma[inext] - ma[inextp];
    if (mj < MZ) mj += MBIG;
    ma[inext] = mj;
    return mj * FAC;
  }

 private:
  int inext = 0;
  int inextp = 0;
  long ma[56] = {};
  int iff = 0;
};

TEST(SubtractiveRandomTest, DrawsThePrintedRan3SequenceForEverySeed) {
  for (int seed : {-1, 0, 1, -2, 12345, -161803398, 161803399, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(seed);
    SubtractiveRandom random(seed);
    PrintedRan3 printed;
    long idum = seed;
    // Past the first wrap of both indexes (55 draws) many times over.
    for (int k = 0; k < 20000; ++k) {
      const double value = random.Next();
      ASSERT_EQ(value, printed(&idum)) << "draw " << k;
      ASSERT_GE(value, 0.0);
      ASSERT_LT(value, 1.0);
    }
  }
}

TEST(SubtractiveRandomTest, DifferentSeedsGiveDifferentSequences) {
  SubtractiveRandom a(-1);
  SubtractiveRandom b(-2);
  int same = 0;
  for (int k = 0; k < 100; ++k) same += a.Next() == b.Next() ? 1 : 0;
  EXPECT_LT(same, 5);
}

// The process-wide generator's state depends on what ran before in this process, so its start is
// checked in a fresh one: a "threadsafe" death test re-runs this binary for the one test.
TEST(UniformRandomDeathTest, StartsEveryProcessWithSeedMinusOneAndContinues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SubtractiveRandom fresh(-1);
        bool same = true;
        for (int k = 0; k < 1000; ++k) same = same && UniformRandom() == fresh.Next();
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A restart forgets what was drawn and given back before: the draws are the process's first ones.
TEST(UniformRandomTest, ARestartDrawsTheFirstSequenceAgain) {
  for (int k = 0; k < 100; ++k) UniformRandom();
  const double ahead[] = {UniformRandom(), UniformRandom()};
  ReturnUniformRandom(ahead);
  RestartUniformRandom();
  SubtractiveRandom fresh(-1);
  bool same = true;
  for (int k = 0; k < 1000; ++k) same = same && UniformRandom() == fresh.Next();
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace korvanel

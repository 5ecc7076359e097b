// The matcher on pairs with exact truth: the second picture is the first warped by a known
// affine map, and each point is searched from a prediction a few pixels off.
#include "vision/point_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "vision/synthetic_pictures.h"

namespace korvanel {
namespace {

using test::ToRaster;

// Counts over the points searched by MatchGrid. A refused match adds to cases alone, and worst is
// the largest miss among the right matches only, so it says nothing about the wrong ones.
struct Tally {
  int cases = 0;
  int accepted = 0;
  int right = 0;  // accepted within 2 px of the truth
  double worst = 0.0;
  int wrong() const { return accepted - right; }
};

// Project pixels (centre of the first at 0.5) through an OpenCV map (centre at 0).
PixelPosition Through(const cv::Matx23d& m, PixelPosition p) {
  // Half a pixel is taken off before the map and put back after it. With a map that only shifts x
  // by 0.5, x = 160.5 becomes 160, then 160.5, then 161.
  const double x = p.x - 0.5, y = p.y - 0.5;
  return {m(0, 0) * x + m(0, 1) * y + m(0, 2) + 0.5, m(1, 0) * x + m(1, 1) * y + m(1, 2) + 0.5};
}

// Points on a grid of the first picture whose truth lies well inside the second, each searched
// in a window of `window` pixels round the truth moved by up to `off` pixels.
Tally MatchGrid(const cv::Mat& first, const cv::Matx23d& map, const LocalAffine& assumed,
                double window, double off) {
  const RasterImage a = ToRaster(first);
  const RasterImage b = ToRaster(test::Warped(first, map));
  Tally tally;
  int k = 0;
  for (double y = 30.5; y < first.rows - 30; y += 23.0) {
    // The step of k stands in the loop header, so it also runs for points skipped by continue. The
    // direction of a point's offset thus depends on its place in the grid alone.
    for (double x = 30.5; x < first.cols - 30; x += 23.0, ++k) {
      const PixelPosition truth = Through(map, {x, y});
      // Turning and enlarging carry some points off the second picture or close to its edge. They
      // are left out before they count as cases, so the acceptance rate is not lowered by them.
      if (truth.x < 40 || truth.y < 40 || truth.x > b.width() - 40 || truth.y > b.height() - 40)
        continue;
      // The guess lies exactly `off` pixels from the truth, in a direction that turns by 2.4
      // radians, about 137.5 degrees, from one point to the next. With off = 4, point 0 is moved
      // by (4, 0) and point 1 by about (-2.9, 2.7).
      const PixelPosition guess{truth.x + off * std::cos(k * 2.4),
                                truth.y + off * std::sin(k * 2.4)};
      // Both ends of the band are the same guess, so the segment shrinks to a point and the search
      // runs round it.
      const PointMatch match = MatchPoint(a, {x, y}, b, assumed, {guess, guess, window});
      ++tally.cases;
      if (!match.accepted) continue;
      ++tally.accepted;
      const double miss = std::hypot(match.position.x - truth.x, match.position.y - truth.y);
      // The comparison adds 1 or 0. A match 2 px off or less is right and may raise worst; a
      // farther one shows up only as the difference in wrong().
      tally.right += miss <= 2.0;
      if (miss <= 2.0) tally.worst = std::max(tally.worst, miss);
    }
  }
  return tally;
}

// The shift is dropped: the assumed map tells how the neighbourhood is turned and scaled, while
// the search band tells where to look.
LocalAffine LinearPart(const cv::Matx23d& m) {
  return {m(0, 0), m(0, 1), m(1, 0), m(1, 1)};
}

TEST(PointMatch, WarpedTemplateFindsRotatedAndScaledPoints) {
  const cv::Mat stone = test::StoneTexture(640, 480);
  struct Case {
    double degrees, scale;
  };
  for (const Case c :
       {Case{20, 1.0}, Case{30, 1.0}, Case{45, 1.0}, Case{20, 0.5}, Case{45, 0.5}, Case{30, 1.6}}) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees, scale " + std::to_string(c.scale));
    const cv::Matx23d map = test::RotationAndScale(stone, c.degrees, c.scale);
    // Both runs use the same points and the same guesses, so the true linear part is the only
    // difference between the two tallies.
    const Tally warped = MatchGrid(stone, map, LinearPart(map), 8.0, 4.0);
    const Tally plain = MatchGrid(stone, map, LocalAffine{}, 8.0, 4.0);
    std::printf(
        "%2.0f deg x %.1f: warped %d/%d (worst %.2f px, %d wrong), plain %d/%d (%d wrong)\n",
        c.degrees, c.scale, warped.accepted, warped.cases, warped.worst, warped.wrong(),
        plain.accepted, plain.cases, plain.wrong());
    // Without enough cases the checks below would mean nothing: an empty tally has 0 accepted, 0
    // wrong and a worst of 0, and passes them all.
    ASSERT_GT(warped.cases, 50);
    EXPECT_GE(warped.accepted, 0.9 * warped.cases);
    // This has to hold for the next check to speak for every accepted match, since worst leaves
    // out the wrong ones.
    EXPECT_EQ(warped.wrong(), 0);
    EXPECT_LT(warped.worst, 0.5);
    // Without the warp the correlation of a turned neighbourhood breaks down.
    if (c.degrees >= 30) {
      EXPECT_LT(plain.accepted, 0.5 * plain.cases);
    }
  }
}

TEST(PointMatch, SubPixelPositionOfAShiftedPicture) {
  const cv::Mat stone = test::StoneTexture(320, 240);
  for (double shift : {0.0, 0.25, 0.5, 0.8}) {
    // Moves x by the shift and y back by half of it, so the two axes are tested with different
    // fractions. For 0.5 the truth of (160.5, 120.5) is (161.0, 120.25).
    const cv::Matx23d map(1, 0, shift, 0, 1, -shift / 2);
    const RasterImage a = ToRaster(stone), b = ToRaster(test::Warped(stone, map));
    const PixelPosition at{160.5, 120.5}, truth = Through(map, at);
    // The search starts 2.5 px left of the unshifted mark. At the largest shift, 0.8, the truth is
    // 3.3 px away in x, still within the 6 px.
    const PointMatch match = MatchPoint(a, at, b, {}, {{158, 121}, {158, 121}, 6});
    ASSERT_TRUE(match.accepted) << shift;
    // The tolerance is below the smallest shifts, 0.25 in x and 0.125 in y, so a position rounded
    // to whole pixels would fail.
    EXPECT_NEAR(match.position.x, truth.x, 0.1) << shift;
    EXPECT_NEAR(match.position.y, truth.y, 0.1) << shift;
    EXPECT_GT(match.correlation, 0.95);
  }
}

TEST(PointMatch, RepetitionIsRefusedNotMatchedToItsNeighbour) {
  struct Case {
    const char* name;
    cv::Mat picture;
  };
  // Squares of 8 px repeat every 16 px along a row, and already at 8 px across and 8 down. Bricks
  // of 24 px with 1 px of mortar repeat every 25 px along a course.
  for (const Case& c : {Case{"chessboard", test::Chessboard(400, 300, 8)},
                        Case{"brick wall", test::BrickWall(400, 300, 24, 10)}}) {
    SCOPED_TRACE(c.name);
    for (double degrees : {0.0, 20.0}) {
      const cv::Matx23d map = test::RotationAndScale(c.picture, degrees, 1.0);
      // Windows wide enough to hold the next repetition, predictions off by most of a period.
      const Tally tally = MatchGrid(c.picture, map, LinearPart(map), 30.0, 9.0);
      ASSERT_GT(tally.cases, 20);
      // The true linear part is given, so a poor warp cannot be the reason for a refusal. Even a
      // match at the right place fails here, because nothing in the picture tells it from its
      // copies.
      EXPECT_EQ(tally.accepted, 0) << degrees << " degrees, " << tally.wrong() << " wrong";
    }
  }
}

TEST(PointMatch, OneMarkOnARepeatedPatternIsFound) {
  cv::Mat board = test::Chessboard(400, 300, 8);
  // The grey of 130 lies between the squares' 40 and 220, so the disc breaks the pattern on both.
  // Its centre at OpenCV's (203, 148) is (203.5, 148.5) in project pixels.
  cv::circle(board, {203, 148}, 4, cv::Scalar(130), cv::FILLED);
  const cv::Matx23d map = test::RotationAndScale(board, 20.0, 1.0);
  const RasterImage a = ToRaster(board), b = ToRaster(test::Warped(board, map));
  const PixelPosition at{203.5, 148.5}, truth = Through(map, at);
  // The guess is about 7.8 px from the truth, nearly one whole square, so the nearest corner of
  // the pattern is no help without the mark.
  const PointMatch match = MatchPoint(a, at, b, LinearPart(map),
                                      {{truth.x + 6, truth.y - 5}, {truth.x + 6, truth.y - 5}, 20});
  ASSERT_TRUE(match.accepted);
  EXPECT_NEAR(match.position.x, truth.x, 0.5);
  EXPECT_NEAR(match.position.y, truth.y, 0.5);
}

TEST(PointMatch, ASegmentIsSearchedOnlyWithinItsStrip) {
  const cv::Mat stone = test::StoneTexture(320, 240);
  // Both rasters hold the same picture, so the true position is the mark's own. It lies 50 px
  // along the segment, and that distance has to come from the picture.
  const RasterImage a = ToRaster(stone), b = ToRaster(stone);
  const PixelPosition at{150.5, 100.5};
  // The strip passes the truth at 1 px, then at 10 px: only the first can find it.
  const PointMatch near = MatchPoint(a, at, b, {}, {{100.5, 101.5}, {220.5, 101.5}, 2.0});
  ASSERT_TRUE(near.accepted);
  EXPECT_NEAR(near.position.x, at.x, 0.1);
  EXPECT_NEAR(near.position.y, at.y, 0.1);
  const PointMatch far = MatchPoint(a, at, b, {}, {{100.5, 110.5}, {220.5, 110.5}, 2.0});
  EXPECT_FALSE(far.accepted);
}

TEST(PointMatch, NothingIsFoundWhereNothingCanBeCompared) {
  const cv::Mat stone = test::StoneTexture(200, 150);
  const RasterImage a = ToRaster(stone), b = ToRaster(stone);
  const RasterImage flat = ToRaster(cv::Mat(150, 200, CV_8U, cv::Scalar(90)));
  const SearchBand band{{100, 75}, {100, 75}, 8};
  struct Case {
    const char* why;
    PointMatch match;
  };
  // The matches run while the array is built, before the first check. The mirroring map has
  // determinant -1, which no turn or positive scale gives. Values such as 1e300 are finite but fit
  // no integer type, so they must be refused before they become pixel indices.
  const Case cases[] = {
      {"template out of the first picture", MatchPoint(a, {3, 3}, b, {}, band)},
      {"flat template", MatchPoint(flat, {100, 75}, b, {}, band)},
      {"flat search", MatchPoint(a, {100, 75}, flat, {}, band)},
      {"mirroring map", MatchPoint(a, {100, 75}, b, {-1, 0, 0, 1}, band)},
      {"band outside the second picture",
       MatchPoint(a, {100, 75}, b, {}, {{900, 75}, {900, 75}, 8})},
      {"band far beyond the second picture",
       MatchPoint(a, {100, 75}, b, {}, {{-1e300, 75}, {-1e299, 75}, 8})},
      {"mark far beyond the first picture", MatchPoint(a, {1e300, -1e300}, b, {}, band)},
      {"band not finite", MatchPoint(a, {100, 75}, b, {}, {{NOT_SET * 1e300, 75}, {100, 75}, 8})},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.match.accepted) << c.why;
  // The two cases without a usable template must not even report a best place. They are picked by
  // index, so new cases belong after them.
  EXPECT_FALSE(cases[0].match.found);
  EXPECT_FALSE(cases[1].match.found);
}

}  // namespace
}  // namespace korvanel

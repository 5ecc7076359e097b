/*
 * Checks the search for square coded markers, mostly against pictures drawn with known poses. A
 * dictionary is looked up by name, RenderMarkers draws markers from it and keeps their true
 * centres and corners, and FindTargets must give back the same ids and places. The tests run from
 * the dictionaries through accuracy to what has to be refused. One of them reads sample
 * photographs from the folder named by KORVANEL_SAMPLES and fails if they cannot be loaded.
 */
#include "vision/target_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/raster_image.h"
#include "support/marker_scene.h"

namespace korvanel {
namespace {

using test::MarkerPicture;
using test::MarkerPose;
using test::RenderMarkers;
using test::SceneLook;

// The step is the number of bytes from one row to the next, which exceeds the width when rows are
// padded. The pixels are passed by pointer, so the matrix has to outlive the search.
GreyPicture Grey(const cv::Mat& mat) {
  return GreyPicture{mat.data, mat.cols, mat.rows, static_cast<std::ptrdiff_t>(mat.step)};
}

// An unknown name makes value() throw, which fails the test at once instead of searching with no
// dictionary.
TargetDictionary Dictionary(const char* name) {
  return FindTargetDictionary(name).value();
}

// Sums of squared distances in pixels, with four corners to a marker. Two centres off by 0.1 and
// 0.2 sum to 0.05, which gives an RMS of about 0.16. With nothing found the divisor is kept at 1
// and the RMS is 0, so a caller has to check found as well.
struct Errors {
  int found = 0;
  double centreSquares = 0.0;
  double cornerSquares = 0.0;
  double CentreRms() const { return std::sqrt(centreSquares / std::max(found, 1)); }
  double CornerRms() const { return std::sqrt(cornerSquares / std::max(4 * found, 1)); }
};

// Every true marker's found centre and corners against the truth.
Errors Compare(const MarkerPicture& picture, const TargetFindings& findings) {
  Errors errors;
  for (const test::MarkerTruth& truth : picture.truth) {
    for (const FoundTarget& target : findings.targets) {
      // Markers are paired by id. A missed marker adds no error and a foreign id is passed over,
      // so neither shows in the RMS values.
      if (target.id != truth.id) continue;
      ++errors.found;
      errors.centreSquares += std::pow(target.centre.x - truth.centre.x, 2) +
                              std::pow(target.centre.y - truth.centre.y, 2);
      // Corner k is held against corner k: a target with the right outline but its corners
      // numbered from another one gives a large error.
      for (int k = 0; k < 4; ++k) {
        errors.cornerSquares += std::pow(target.corners[k].x - truth.corners[k].x, 2) +
                                std::pow(target.corners[k].y - truth.corners[k].y, 2);
      }
    }
  }
  return errors;
}

TEST(TargetDictionaries, NamesInAnyCaseWithOrWithoutThePrefix) {
  struct Case {
    const char* name;
    const char* canonical;
    int bits, count;
  };
  const Case cases[] = {{"4X4_50", "4X4_50", 4, 50},
                        {"4x4_50", "4X4_50", 4, 50},
                        {"DICT_5X5_100", "5X5_100", 5, 100},
                        {"dict_6x6_250", "6X6_250", 6, 250},
                        {"aruco_original", "ARUCO_ORIGINAL", 5, 1024},
                        {"AprilTag_36h11", "APRILTAG_36H11", 6, 587}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TargetDictionary> d = FindTargetDictionary(c.name);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->name, c.canonical);
    EXPECT_EQ(d->bits, c.bits);
    EXPECT_EQ(d->markerCount, c.count);
  }
  // The prefix may be taken off once only, a leading space is not trimmed, and both the size and a
  // known count are needed.
  for (const char* wrong : {"", "DICT_", "4X4", "4X4_51", "DICT_DICT_4X4_50", " 4X4_50"})
    EXPECT_FALSE(FindTargetDictionary(wrong).has_value()) << wrong;
  EXPECT_EQ(DefaultTargetDictionary().name, "4X4_50");
}

TEST(TargetDictionaries, MarkerCellsHaveABlackBorderAndDifferBetweenIds) {
  const TargetDictionary d = Dictionary("4X4_50");
  // Ids start at 0, so 49 is the last of the 50 and both 50 and -1 must give no cells.
  const std::vector<std::uint8_t> a = MarkerCells(d, 0), b = MarkerCells(d, 49);
  // Four bits and a border cell on either side make 6 cells a side, 36 in all. The loop below
  // indexes up to 35, so a wrong size has to stop the test here.
  ASSERT_EQ(a.size(), 36u);
  for (int k = 0; k < 6; ++k) {
    // A black cell is nonzero. The four terms are the top row, the bottom row from 30 on, the left
    // column and the right column.
    EXPECT_TRUE(a[k] && a[30 + k] && a[6 * k] && a[6 * k + 5]) << k;
  }
  EXPECT_NE(a, b);
  EXPECT_TRUE(MarkerCells(d, 50).empty());
  EXPECT_TRUE(MarkerCells(d, -1).empty());
}

// A marker square-on, its card's edges on pixel boundaries: the cells 0 .. 6 span pixels
// [100, 160), so the centre lies on the boundary at 130 exactly, where OpenCV's own convention
// (pixel centres at integers) would say 129.5.
TEST(FindTargets, PositionsAreInTheProjectsPixelConvention) {
  const TargetDictionary d = Dictionary("4X4_50");
  MarkerPose pose{.id = 7, .centreX = 130.0, .centreY = 90.0, .sidePx = 60.0};
  const MarkerPicture picture = RenderMarkers(d, {pose}, 260, 180);
  // The drawn truth is checked first: 130 less half of 60 is 100. A failure further down then
  // points to the search and not to the drawing.
  ASSERT_NEAR(picture.truth[0].corners[0].x, 100.0, 1e-9);
  const TargetFindings findings = FindTargets(Grey(picture.grey), TargetSearch{.dictionary = d});
  ASSERT_EQ(findings.targets.size(), 1u);
  EXPECT_EQ(findings.targets[0].id, 7);
  // The tolerances here are well below the half pixel between the two conventions, so a missing
  // shift would fail.
  EXPECT_NEAR(findings.targets[0].centre.x, 130.0, 0.05);
  EXPECT_NEAR(findings.targets[0].centre.y, 90.0, 0.05);
  // Corners 0 and 2 are the ends of one diagonal, (100, 60) and (160, 120), which fixes the corner
  // order for a marker that is not turned.
  EXPECT_NEAR(findings.targets[0].corners[0].x, 100.0, 0.15);
  EXPECT_NEAR(findings.targets[0].corners[0].y, 60.0, 0.15);
  EXPECT_NEAR(findings.targets[0].corners[2].x, 160.0, 0.15);
  EXPECT_NEAR(findings.targets[0].corners[2].y, 120.0, 0.15);
}

// A photograph's worth of markers of 40 to 100 px, tilted up to 65 degrees about axes in every
// direction, blurred and noised as a camera would.
struct FieldCase {
  const char* name;
  const char* dictionary;
  double blur, noise;
};

class TargetField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TargetField, EveryMarkerIsFoundWithItsCentreWithinATenthOfAPixel) {
  const FieldCase c = GetParam();
  const TargetDictionary d = Dictionary(c.dictionary);
  // Rows take the sizes and columns the tilts, so each size meets each tilt: 20 markers with ids 0
  // to 19.
  const double sides[] = {40, 55, 70, 100};
  const double tilts[] = {0, 30, 45, 55, 65};
  std::vector<MarkerPose> poses;
  int id = 0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col, ++id) {
      // The small terms in row and col put the centres at differing fractions of a pixel; row 3,
      // col 4 lies at (871.11, 625.84). The spacing of 190 and 175 px exceeds the 141 px diagonal
      // of the largest marker, so neighbours stay apart however they are turned.
      poses.push_back({.id = id,
                       .centreX = 110.0 + 190.0 * col + 0.37 * row,
                       .centreY = 100.0 + 175.0 * row + 0.21 * col,
                       .sidePx = sides[row],
                       .tiltDegrees = tilts[col],
                       .tiltAxisDegrees = 37.0 * id,
                       .spinDegrees = 23.0 * id});
    }
  }
  const MarkerPicture picture = RenderMarkers(
      d, poses, 1000, 720, SceneLook{.blurSigma = c.blur, .noiseSigma = c.noise, .seed = 7});
  const TargetFindings findings = FindTargets(Grey(picture.grey), TargetSearch{.dictionary = d});
  const Errors errors = Compare(picture, findings);
  // Both counts are needed: this one looks only at ids that were drawn, the next also catches
  // targets with any other id.
  EXPECT_EQ(errors.found, static_cast<int>(poses.size()));
  EXPECT_EQ(findings.targets.size(), poses.size()) << "an id that is not on the picture";
  // The bound is on the RMS over all markers. One centre 0.3 px off among 19 exact ones gives
  // 0.067 and passes.
  EXPECT_LE(errors.CentreRms(), 0.1);
  // Sub-pixel corners, not the detector's own.
  EXPECT_LE(errors.CornerRms(), 0.2);
}

// The name of each case becomes part of the test's name, so it must be unique and without spaces
// or punctuation. A dictionary used here needs at least 20 markers, as the ids run to 19.
INSTANTIATE_TEST_SUITE_P(
    Looks, TargetField,
    ::testing::Values(FieldCase{"Sharp4X4", "4X4_50", 0.0, 0.0},
                      FieldCase{"Blurred4X4", "4X4_50", 0.8, 3.0},
                      FieldCase{"Blurred5X5", "5X5_100", 0.6, 2.0},
                      FieldCase{"BlurredAprilTag", "APRILTAG_36H11", 0.7, 2.5}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The sample house photographs show no marker, also when the search takes quadrilaterals of a
// few pixels (where OpenCV's own settings find one in the texture).
TEST(FindTargets, NoMarkerOnPhotographsWithoutAny) {
  for (int n = 1; n <= 6; ++n) {
    RasterImage photo(10, 10);
    const std::string path =
        std::string(KORVANEL_SAMPLES) + "/house/house" + std::to_string(n) + ".jpg";
    // Stops at a photograph that fails to load, since a raster without its content could pass as
    // one without markers.
    ASSERT_TRUE(photo.LoadFromPath(path)) << path;
    for (const char* name : {"4X4_50", "5X5_100", "6X6_250", "ARUCO_ORIGINAL", "APRILTAG_36H11"}) {
      for (const double minSide : {6.0, 20.0}) {
        const TargetFindings findings =
            FindTargets(photo, TargetSearch{.dictionary = Dictionary(name), .minSidePx = minSide});
        // The message reads targets[0], which is there whenever it is needed: the streamed part is
        // evaluated only when the check fails, that is when the list is not empty.
        EXPECT_TRUE(findings.targets.empty())
            << path << " " << name << " min " << minSide << ": id " << findings.targets[0].id;
      }
    }
  }
}

// A photograph of the project is searched as its grey picture is: the same marker, found at the
// same place, through the bottom-up colour rows.
TEST(FindTargets, PhotographsAreSearchedAsTheirGreyPictures) {
  const TargetDictionary d = Dictionary("6X6_250");
  const MarkerPicture picture = RenderMarkers(
      d, {{.id = 200, .centreX = 151.3, .centreY = 97.8, .sidePx = 70, .tiltDegrees = 30}}, 320,
      200);
  RasterImage photo(picture.grey.cols, picture.grey.rows);
  for (int y = 0; y < photo.height(); ++y) {
    for (int x = 0; x < photo.width(); ++x) {
      std::uint8_t* bgr = photo.PixelAt(x, y);
      // Three equal channels turn back into the same grey, so the search sees the picture as it
      // was drawn. Writing through PixelAt leaves the row order to the raster.
      bgr[0] = bgr[1] = bgr[2] = picture.grey.at<std::uint8_t>(y, x);
    }
  }
  const TargetFindings findings = FindTargets(photo, TargetSearch{.dictionary = d});
  ASSERT_EQ(findings.targets.size(), 1u);
  EXPECT_EQ(findings.targets[0].id, 200);
  EXPECT_NEAR(findings.targets[0].centre.x, picture.truth[0].centre.x, 0.1);
  EXPECT_NEAR(findings.targets[0].centre.y, picture.truth[0].centre.y, 0.1);
}

// Below the smallest size asked for, a marker is not taken; the same id twice on one picture
// gives neither a place.
TEST(FindTargets, SmallMarkersAndRepeatedIdsAreRejected) {
  const TargetDictionary d = Dictionary("4X4_50");
  const MarkerPicture picture =
      RenderMarkers(d,
                    {{.id = 1, .centreX = 80, .centreY = 80, .sidePx = 30},
                     {.id = 2, .centreX = 220, .centreY = 80, .sidePx = 60},
                     {.id = 2, .centreX = 360, .centreY = 80, .sidePx = 60},
                     {.id = 3, .centreX = 500, .centreY = 80, .sidePx = 60}},
                    600, 160);
  // Searches the same picture with a given smallest side and returns the ids in the order found,
  // which the comparisons below also check.
  const auto ids = [&](double minSide) {
    std::vector<int> found;
    for (const FoundTarget& t :
         FindTargets(Grey(picture.grey), TargetSearch{.dictionary = d, .minSidePx = minSide})
             .targets)
      found.push_back(t.id);
    return found;
  };
  // Both markers with id 2 are 60 px wide, twice the size of marker 1 which is taken, so only the
  // repeated id can keep them out.
  EXPECT_EQ(ids(20), (std::vector<int>{1, 3}));
  // Raising the limit to 40 drops the 30 px marker and keeps the 60 px one.
  EXPECT_EQ(ids(40), (std::vector<int>{3}));
}

}  // namespace
}  // namespace korvanel

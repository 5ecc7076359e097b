// Proposals on a street photographed in strong perspective: each mark in turn hidden and
// proposed from the others, before a calculation (from the neighbours) and with the cameras and
// world points known (from the projection of the point triangulated from the other marks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "vision/point_prediction.h"
#include "vision/point_proposal.h"
#include "vision/street_scene.h"

namespace korvanel {
namespace {

struct Tally {
  int cases = 0, accepted = 0, right = 0;
};

class StreetSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Point3 target{0.0, 3.5, 0.0};
    cameras_ = {test::StreetCamera({-9.0, 1.7, -11.0}, target),
                test::StreetCamera({-2.0, 1.6, -12.5}, target),
                test::StreetCamera({8.5, 1.8, -10.0}, target)};
    for (const CameraRecord& camera : cameras_) images_.push_back(test::RenderStreet(camera));
  }
  static void TearDownTestSuite() {
    images_.clear();
    cameras_.clear();
  }

  // Every grid point projected where it shows well inside a photograph, as the marks.
  ProposalScene Scene(bool oriented) const {
    ProposalScene scene;
    const std::vector<Point3> points = test::StreetPoints();
    for (std::size_t k = 0; k < cameras_.size(); ++k) {
      ProposalScene::Photograph photo;
      photo.image = &images_[k];
      if (oriented) photo.camera = cameras_[k];
      for (const Point3& p : points) {
        const PixelPosition at = ProjectPoint(cameras_[k], p);
        const bool inside = DepthIn(cameras_[k], p) > 0 && at.x > 20 && at.y > 20 &&
                            at.x < test::kStreetWidth - 20 && at.y < test::kStreetHeight - 20;
        photo.marks.push_back(inside ? at : PixelPosition{NOT_SET, NOT_SET});
      }
      scene.photographs.push_back(photo);
    }
    for (const Point3& p : points) {
      scene.worldPoints.push_back(oriented ? std::optional<Point3>(p) : std::nullopt);
    }
    return scene;
  }

  static Tally LeaveOneOut(ProposalScene scene, ProposalSource expected) {
    Tally tally;
    for (std::size_t k = 0; k < scene.photographs.size(); ++k) {
      for (std::size_t p = 0; p < scene.worldPoints.size(); ++p) {
        PixelPosition& cell = scene.photographs[k].marks[p];
        if (cell.x == NOT_SET) continue;
        const PixelPosition truth = cell;
        const std::optional<Point3> world = scene.worldPoints[p];
        cell = {NOT_SET, NOT_SET};
        scene.worldPoints[p].reset();  // a point not yet calculated
        const Proposal proposal =
            ProposePoint(scene, static_cast<int>(p) + 1, static_cast<int>(k) + 1);
        cell = truth;
        scene.worldPoints[p] = world;
        int others = 0;
        for (const auto& photo : scene.photographs) others += photo.marks[p].x != NOT_SET;
        if (others < 2) continue;  // nothing to propose from
        ++tally.cases;
        if (!proposal.match.accepted) continue;
        ++tally.accepted;
        if (expected != ProposalSource::kNone) {
          EXPECT_EQ(proposal.source, expected);
        }
        tally.right += std::hypot(proposal.match.position.x - truth.x,
                                  proposal.match.position.y - truth.y) <= 2.0;
      }
    }
    std::printf("%d marks hidden: %d proposed (%.0f %%), %d of them wrong\n", tally.cases,
                tally.accepted, 100.0 * tally.accepted / tally.cases, tally.accepted - tally.right);
    return tally;
  }

  static void ExpectWithinBars(const Tally& tally) {
    ASSERT_GT(tally.cases, 100);
    EXPECT_GE(tally.accepted, 0.55 * tally.cases);
    EXPECT_GE(tally.right, 0.95 * tally.accepted);
    EXPECT_LT(tally.accepted - tally.right, 0.05 * tally.cases);
  }

  static inline std::vector<CameraRecord> cameras_;
  static inline std::vector<RasterImage> images_;
};

TEST_F(StreetSceneTest, FromNeighboursBeforeAnyCalculation) {
  ExpectWithinBars(LeaveOneOut(Scene(false), ProposalSource::kNeighbours));
}

TEST_F(StreetSceneTest, FromTheCameras) {
  // Only one other photograph has some points: those are searched along their rays.
  ExpectWithinBars(LeaveOneOut(Scene(true), ProposalSource::kNone));
}

}  // namespace
}  // namespace korvanel

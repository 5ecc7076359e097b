// Proposals on the sample house, whose photographs were rendered from known cameras: every mark
// lies within a quarter pixel of the truth, so hiding one mark and proposing it again measures
// the proposal against the truth.
#include "model/point_proposals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

struct Tally {
  int cases = 0;     // marks hidden and proposed again
  int accepted = 0;  // proposals that passed the acceptance test
  int right = 0;     // of those, within 2 px of the hidden mark
  int wrong() const { return accepted - right; }
};

// The bars: of the proposals shown at least 95 % right, wrong ones under 5 % of the marks
// sought, and a proposal for at least 30 % of them (the house's corners against the sky and
// its bricks are refused often, as they should be).
void ExpectWithinBars(const Tally& tally, const char* what) {
  std::printf("%d %s: %d proposed (%.0f %%), %d of them wrong\n", tally.cases, what, tally.accepted,
              100.0 * tally.accepted / tally.cases, tally.wrong());
  ASSERT_GT(tally.cases, 100);
  EXPECT_GE(tally.right, 0.95 * tally.accepted);
  EXPECT_LT(tally.wrong(), 0.05 * tally.cases);
  EXPECT_GE(tally.accepted, 0.3 * tally.cases);
}

class HouseProposalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.OnOpenDocument(KORVANEL_SAMPLE_DIR "/house.kpf"));
    ASSERT_EQ(doc.imageCount, 6);
  }

  // Each mark in turn hidden from the scene and proposed from the others.
  // `expected` is how a point marked on two or more other photographs is proposed; with only
  // one, `single`.
  Tally LeaveOneOut(ProposalSource expected, ProposalSource single) {
    ProposalScene scene = ProposalSceneOf(doc);
    Tally tally;
    for (int i = 1; i <= doc.imageCount; ++i) {
      for (int p = 1; p <= doc.GetHighestPointNumber(); ++p) {
        if (!doc.IsPointSet(i, p)) continue;
        int others = 0;
        for (int k = 1; k <= doc.imageCount; ++k) others += k != i && doc.IsPointSet(k, p);
        if (others == 0) continue;
        PixelPosition& cell = scene.photographs[i - 1].marks[p - 1];
        const PixelPosition truth = cell;
        cell = {NOT_SET, NOT_SET};
        const Proposal proposal = ProposePoint(scene, p, i);
        cell = truth;
        ++tally.cases;
        if (!proposal.match.accepted) continue;
        EXPECT_EQ(proposal.source, others >= 2 ? expected : single)
            << "point " << p << " photograph " << i;
        ++tally.accepted;
        const double miss =
            std::hypot(proposal.match.position.x - truth.x, proposal.match.position.y - truth.y);
        tally.right += miss <= 2.0;
      }
    }
    return tally;
  }

  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
};

TEST_F(HouseProposalTest, FromNeighboursBeforeAnyCalculation) {
  ExpectWithinBars(LeaveOneOut(ProposalSource::kNeighbours, ProposalSource::kNeighbours),
                   "marks hidden");
}

TEST_F(HouseProposalTest, FromTheCamerasAfterACalculation) {
  doc.Calculate();
  ASSERT_TRUE(doc.cameras[0].IsSolved());
  ExpectWithinBars(LeaveOneOut(ProposalSource::kProjection, ProposalSource::kRay), "marks hidden");
}

// Hiding a point on all but two photographs and accepting what is proposed for it puts it back
// within 2 px where it was, as one action that one Undo takes back.
TEST_F(HouseProposalTest, AcceptingSetsTheProposalsAsOneUndoAction) {
  doc.Calculate();
  ASSERT_TRUE(doc.cameras[0].IsSolved());
  constexpr int kPoint = 19;
  // Point 19, a corner of the front right window, keeps the marks of its first two photographs.
  std::vector<std::pair<int, PixelPosition>> hidden;
  int kept = 0;
  for (int i = 1; i <= doc.imageCount; ++i) {
    if (!doc.IsPointSet(i, kPoint) || ++kept <= 2) continue;
    const ImagePoint mark = doc.marks.At(i, kPoint);
    hidden.push_back({i, {mark.x, mark.y}});
    doc.DeletePoint(i, kPoint);
  }
  ASSERT_GE(hidden.size(), 3u);
  doc.EndUserAction();
  std::vector<Proposal> proposals = ProposeForPoint(doc, ProposalSceneOf(doc), kPoint);
  ASSERT_EQ(proposals.size(), hidden.size());
  // A proposal the matcher refused, and one outside its photograph, are never set.
  Proposal refused = proposals.back();
  refused.match.accepted = false;
  Proposal outside = proposals.front();
  outside.match.accepted = true;
  outside.match.position = {-1.0, 10.0};
  EXPECT_FALSE(CanAcceptProposal(doc, refused));
  EXPECT_FALSE(CanAcceptProposal(doc, outside));

  const int set = AcceptProposals(doc, proposals);
  int accepted = 0;
  for (const Proposal& p : proposals) accepted += p.match.accepted;
  EXPECT_EQ(set, accepted);
  EXPECT_GE(set, 3);
  for (const auto& [image, truth] : hidden) {
    if (!doc.IsPointSet(image, kPoint)) continue;
    const ImagePoint mark = doc.marks.At(image, kPoint);
    EXPECT_LT(std::hypot(mark.x - truth.x, mark.y - truth.y), 2.0) << image;
  }
  // Accepting again finds every cell marked.
  EXPECT_EQ(AcceptProposals(doc, proposals), 0);

  doc.Undo();
  for (const auto& [image, truth] : hidden) EXPECT_FALSE(doc.IsPointSet(image, kPoint)) << image;
  EXPECT_EQ(AcceptProposals(doc, proposals), set);
}

// A point marked on one photograph only is searched along its ray, between the depths of the
// world points near it.
TEST_F(HouseProposalTest, AlongTheRayOfAPointMarkedOnce) {
  doc.Calculate();
  ASSERT_TRUE(doc.cameras[0].IsSolved());
  ProposalScene scene = ProposalSceneOf(doc);
  const ProposalScene all = scene;
  Tally tally;
  for (int p = 1; p <= doc.GetHighestPointNumber(); ++p) {
    for (int keep = 1; keep <= doc.imageCount; ++keep) {
      if (!doc.IsPointSet(keep, p)) continue;
      for (int i = 1; i <= doc.imageCount; ++i) {
        if (i != keep) scene.photographs[i - 1].marks[p - 1] = {NOT_SET, NOT_SET};
      }
      for (int i = 1; i <= doc.imageCount; ++i) {
        if (i == keep || !doc.IsPointSet(i, p)) continue;
        const Proposal proposal = ProposePoint(scene, p, i);
        ++tally.cases;
        if (!proposal.match.accepted) continue;
        EXPECT_EQ(proposal.source, ProposalSource::kRay);
        ++tally.accepted;
        const PixelPosition truth = all.photographs[i - 1].marks[p - 1];
        const double miss =
            std::hypot(proposal.match.position.x - truth.x, proposal.match.position.y - truth.y);
        tally.right += miss <= 2.0;
      }
      scene = all;
    }
  }
  ExpectWithinBars(tally, "rays searched");
}

TEST_F(HouseProposalTest, APointMarkedNowhereHasNoProposals) {
  EXPECT_TRUE(ProposeForPoint(doc, ProposalSceneOf(doc), doc.GetHighestPointNumber() + 1).empty());
}

}  // namespace
}  // namespace korvanel

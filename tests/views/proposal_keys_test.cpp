// Proposals in the image views before any calculation: from four points both photographs share,
// a point clicked on photograph 1 is proposed on photograph 2; Enter sets it, Esc drops it, and
// the Edit page's switch stops them.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <cmath>

#include "model/point_proposals.h"
#include "views/proposal_marks.h"
#include "views/stone_rasters.h"
#include "views/tool_fixture.h"

namespace korvanel {
namespace {

class ProposalKeysTest : public test::StonePairTest {
 protected:
  void SetUp() override {
    StonePairTest::SetUp();
    const double shared[4][2] = {{60, 60}, {340, 70}, {80, 250}, {330, 240}};
    for (int k = 0; k < 4; ++k) {
      doc.SetPoint(1, k + 1, shared[k][0], shared[k][1]);
      doc.SetPoint(2, k + 1, shared[k][0] + test::kStoneShiftX, shared[k][1] + test::kStoneShiftY);
    }
    doc.EndUserAction();
    Use(kToolPoint);
  }

  // Clicks a new point on photograph 1 and returns its number.
  int ClickNewPoint() {
    Click(view, QPoint(200, 150));
    return doc.GetHighestPointNumber();
  }

  void Key(int key) {
    SendKey(view, QEvent::KeyPress, key);
    SendKey(view, QEvent::KeyRelease, key);
  }
};

TEST_F(ProposalKeysTest, EnterSetsTheProposalAndOneUndoTakesItBack) {
  const int point = ClickNewPoint();
  ASSERT_EQ(doc.proposals.size(), 1u);
  const Proposal shown = doc.proposals.front();
  EXPECT_EQ(shown.photograph, 2);
  const QPointF clicked = ImageOf(1, point);
  EXPECT_NEAR(shown.match.position.x, clicked.x() + test::kStoneShiftX, 0.2);
  EXPECT_NEAR(shown.match.position.y, clicked.y() + test::kStoneShiftY, 0.2);
  EXPECT_EQ(ProposalTip(shown).toStdString().rfind("Proposed point 5, correlation ", 0), 0u);
  EXPECT_EQ(ProposalNear(doc, 2, QPointF(shown.match.position.x + 2, shown.match.position.y), 5),
            &doc.proposals.front());
  EXPECT_EQ(ProposalNear(doc, 1, QPointF(shown.match.position.x, shown.match.position.y), 5),
            nullptr);

  Key(Qt::Key_Return);
  EXPECT_TRUE(doc.proposals.empty());
  EXPECT_EQ(ImageOf(2, point), QPointF(shown.match.position.x, shown.match.position.y));
  EXPECT_EQ(services.status.last(), "1 proposed mark of point 5 accepted");
  doc.Undo();
  EXPECT_FALSE(doc.IsPointSet(2, point));
  EXPECT_TRUE(doc.IsPointSet(1, point));
}

TEST_F(ProposalKeysTest, EscapeDropsThemAndTheSwitchStopsThem) {
  const int point = ClickNewPoint();
  ASSERT_EQ(doc.proposals.size(), 1u);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(doc.proposals.empty());
  Key(Qt::Key_Return);  // nothing left to accept
  EXPECT_FALSE(doc.IsPointSet(2, point));

  doc.settings.proposePoints = 0;
  ClickNewPoint();
  EXPECT_TRUE(doc.proposals.empty());
}

}  // namespace
}  // namespace korvanel

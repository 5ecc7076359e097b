// Assisted marking in the whole application: a point clicked on photograph 1 of the calculated
// sample is proposed on the oriented photographs, Enter sets the proposals, Ctrl+Z takes them
// back in one step.
#include <QAction>
#include <QKeyEvent>
#include <QTest>
#include <cmath>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "framework/command_ids.h"
#include "views/image_view_painter.h"

namespace korvanel {
namespace {

// The view of photograph `image` among the application's windows.
CKorvanelView* ViewOf(const std::vector<CChildFrame*>& frames, int image) {
  for (CChildFrame* frame : frames) {
    auto* view = dynamic_cast<CKorvanelView*>(frame->view());
    if (view != nullptr && view->imageNumber == image) return view;
  }
  return nullptr;
}

// Whether the drawing of `view` has the proposal ring's colour within `reach` of `at`.
bool RingNear(CKorvanelView& view, QPoint at, int reach) {
  const QImage frame = view.Render();
  for (int y = at.y() - reach; y <= at.y() + reach; ++y) {
    for (int x = at.x() - reach; x <= at.x() + reach; ++x) {
      if (frame.rect().contains(x, y) && (frame.pixel(x, y) & 0xFFFFFF) == kProposedPointRgb)
        return true;
    }
  }
  return false;
}

using ProposalsAppTest = test::AppTest;

TEST_F(ProposalsAppTest, AMarkIsProposedOnTheOrientedPhotographsAndEnterSetsThem) {
  ASSERT_TRUE(StartWith(CopySample()));
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  app->ExecuteCommand(cmd::kCalculate);
  for (int i = 1; i <= doc->imageCount; ++i) ASSERT_TRUE(doc->cameras[i - 1].IsSolved()) << i;

  // A corner of the door: its marks leave every photograph, and those but the first are the
  // truth the proposals are held to.
  constexpr int kCorner = 13;
  ASSERT_TRUE(doc->IsPointSet(1, kCorner));
  std::vector<std::pair<int, ImagePoint>> truth;
  for (int i = 2; i <= doc->imageCount; ++i) {
    if (!doc->IsPointSet(i, kCorner)) continue;
    truth.push_back({i, doc->marks.At(i, kCorner)});
    doc->DeletePoint(i, kCorner);
  }
  const ImagePoint corner = doc->marks.At(1, kCorner);
  doc->DeletePoint(1, kCorner);
  doc->EndUserAction();
  ASSERT_GE(truth.size(), 3u);

  CKorvanelView* first = ViewOf(Frames(), 1);
  ASSERT_NE(first, nullptr);
  first->SetZoom(2.0);
  app->ExecuteCommand(cmd::kPointTool);
  first->ScrollTo(first->ImageToWindow(corner.x, corner.y) - QPoint(100, 100));
  const QPoint click = first->ImageToWindow(corner.x, corner.y);
  QTest::mouseClick(first->viewport(), Qt::LeftButton, Qt::NoModifier, click);
  const int point = doc->GetHighestPointNumber();
  ASSERT_TRUE(doc->IsPointSet(1, point));

  // Proposed on the photographs that showed the corner, each drawn with its ring.
  ASSERT_GE(doc->proposals.size(), 2u);
  for (const Proposal& proposal : doc->proposals) {
    EXPECT_EQ(proposal.point, point);
    CKorvanelView* view = ViewOf(Frames(), proposal.photograph);
    ASSERT_NE(view, nullptr);
    view->SetZoom(1.0);
    view->ScrollTo(QPoint(static_cast<int>(proposal.match.position.x),
                          static_cast<int>(proposal.match.position.y)) -
                   QPoint(40, 40));
    const QPoint at = view->ImageToWindow(proposal.match.position.x, proposal.match.position.y);
    EXPECT_TRUE(RingNear(*view, at, 12)) << proposal.photograph;
  }

  const std::size_t shown = doc->proposals.size();
  QTest::keyClick(first->viewport(), Qt::Key_Return);
  EXPECT_TRUE(doc->proposals.empty());
  int set = 0;
  for (const auto& [image, mark] : truth) {
    if (!doc->IsPointSet(image, point)) continue;
    ++set;
    const ImagePoint placed = doc->marks.At(image, point);
    EXPECT_LT(std::hypot(placed.x - mark.x, placed.y - mark.y), 1.0) << image;
  }
  EXPECT_EQ(static_cast<std::size_t>(set), shown);

  // Ctrl+Z, the Undo command's key, takes every accepted mark back and leaves the click.
  QAction* undo = app->mainFrame().actions().Action(cmd::kUndo);
  ASSERT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  app->OnIdle();
  undo->trigger();
  for (const auto& [image, mark] : truth) EXPECT_FALSE(doc->IsPointSet(image, point)) << image;
  EXPECT_TRUE(doc->IsPointSet(1, point));
}

}  // namespace
}  // namespace korvanel

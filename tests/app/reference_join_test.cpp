// The reference tool in the running main window, clicked with the mouse: a click near another
// point joins the two only when no photograph holds both.
#include <QLabel>
#include <QTest>

#include "app/app_fixture.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

class ReferenceJoinTest : public AppTest {
 protected:
  // Three photographs with point 1 on each, point 2 on the first and third, point 4 on the
  // second only.
  CKorvanelDoc& Open() {
    EXPECT_TRUE(StartWith(WriteProject(3)));
    CKorvanelDoc& doc = *Project();
    doc.SetPoint(1, 2, 40, 30);
    doc.SetPoint(3, 2, 41, 31);
    doc.SetPoint(2, 4, 50, 40);
    doc.ClearUndo();
    app->ExecuteCommand(cmd::kReferenceTool);
    return doc;
  }

  void Click(int image, QPointF at) {
    for (CChildFrame* frame : Frames()) {
      auto* view = dynamic_cast<CKorvanelView*>(frame->view());
      if (view == nullptr || view->imageNumber != image) continue;
      app->windows().ActivateFrame(*frame);
      view->SetZoom(4.0);
      const QSize client = view->viewport()->size();
      view->ScrollTo({static_cast<int>(at.x() * 4) - client.width() / 2,
                      static_cast<int>(at.y() * 4) - client.height() / 2});
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        view->ImageToWindow(at.x(), at.y()));
      return;
    }
    ADD_FAILURE() << "no window of photograph " << image;
  }

  std::vector<std::pair<double, double>> Marks(const CKorvanelDoc& doc) const {
    std::vector<std::pair<double, double>> marks;
    for (int image = 1; image <= 3; ++image) {
      for (int point = 1; point <= 5; ++point) {
        double x = NOT_SET, y = NOT_SET;
        doc.GetPoint(image, point, x, y);
        marks.emplace_back(x, y);
      }
    }
    return marks;
  }

  std::string Status() const { return app->mainFrame().messagePane().text().toStdString(); }
};

TEST_F(ReferenceJoinTest, TwoPointsOfOnePhotographAreNeverJoined) {
  CKorvanelDoc& doc = Open();
  const auto before = Marks(doc);
  Click(1, {40, 30});
  ASSERT_EQ(doc.referencePoint, 2);
  // Within the snap distance of point 1, which photograph 1 holds beside point 2.
  Click(2, {11, 13});
  EXPECT_EQ(Marks(doc), before);
  EXPECT_EQ(
      Status(),
      "Points 1 and 2 are both marked on photograph 1: not joined. Zoom in to place point 2.");
  EXPECT_EQ(doc.referencePoint, 2);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ReferenceJoinTest, AJoinSaysWhatItDidAndUndoesAsOne) {
  CKorvanelDoc& doc = Open();
  const auto before = Marks(doc);
  Click(1, {40, 30});
  Click(2, {50, 40});
  EXPECT_EQ(Status(), "Point 4 joined to point 2 on 1 photograph.");
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(2, 2, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(50.0, 40.0));
  EXPECT_FALSE(doc.IsPointSet(2, 4));
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_EQ(Marks(doc), before);
}

}  // namespace
}  // namespace korvanel::test

// The keys of an image view: arrows, photograph digits, display switches, fit, and the end of a
// user action at every key release.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "model/korvanel_doc.h"
#include "views/tool_fixture.h"

namespace korvanel::test {
namespace {

class ToolKeyTest : public ToolTest {
 protected:
  // A key as X11 delivers it: the digit row's key code and whatever symbol the layout gives.
  void SendX11Key(int key, unsigned scanCode, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
    QCoreApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0);
    QCoreApplication::sendEvent(&view, &release);
  }
  void Hold(int key, Qt::KeyboardModifiers modifiers) {
    SendKey(view, QEvent::KeyPress, key, modifiers);
  }
  void Lift(int key) { SendKey(view, QEvent::KeyRelease, key); }

  const std::vector<int>& Activated() const { return services.windows.activated(); }
};

TEST_F(ToolKeyTest, DigitsActivateThePhotographThatExists) {
  // Shift+3 on X11: the symbol is '#', the key code still that of 3.
  doc.imageCount = 12;
  Hold(Qt::Key_Shift, Qt::ShiftModifier);
  SendX11Key(Qt::Key_NumberSign, 12, Qt::ShiftModifier);
  EXPECT_TRUE(Activated().empty());
  doc.imageCount = 13;
  SendX11Key(Qt::Key_NumberSign, 12, Qt::ShiftModifier);
  EXPECT_EQ(Activated(), std::vector<int>{13});
  Lift(Qt::Key_Shift);

  // Without a key code (no X11) the key itself; 0 counts as 10, Ctrl adds 20.
  doc.imageCount = 40;
  QTest::keyClick(&view, Qt::Key_3);
  QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);  // QTest holds Ctrl around the key
  Hold(Qt::Key_Control, Qt::ControlModifier);
  Hold(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
  SendX11Key(Qt::Key_Exclam, 10, Qt::ShiftModifier | Qt::ControlModifier);
  Lift(Qt::Key_Shift);
  Lift(Qt::Key_Control);
  // Keypad digits are not photographs.
  QTest::keyClick(&view, Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(Activated(), (std::vector<int>{13, 3, 30, 31}));
}

// X11 repeats a held key as release/press pairs; only the real release ends the action.
TEST_F(ToolKeyTest, HeldArrowKeyIsOneUndoStep) {
  doc.SetPoint(1, 1, 100, 100);
  ++doc.actionCounter;
  view.SetZoom(2.0);
  Use(kToolPick);
  Click(view, view.ImageToWindow(100, 100));
  SendKey(view, QEvent::KeyPress, Qt::Key_Right);
  for (int k = 0; k < 4; ++k) {
    SendKey(view, QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, true);
    SendKey(view, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
  }
  SendKey(view, QEvent::KeyRelease, Qt::Key_Right);
  EXPECT_EQ(ImageOf(1, 1), QPointF(102.5, 100));  // five window pixels at zoom 2
  QTest::keyClick(&view, Qt::Key_Up);
  EXPECT_EQ(ImageOf(1, 1), QPointF(102.5, 99.5));
  doc.Undo();
  EXPECT_EQ(ImageOf(1, 1), QPointF(102.5, 100));
  doc.Undo();
  EXPECT_EQ(ImageOf(1, 1), QPointF(100, 100));
  EXPECT_TRUE(doc.IsPointSet(1, 1));
}

TEST_F(ToolKeyTest, ArrowsNeedExactlyOneSelectedPointOnThisPhotograph) {
  doc.SetPoint(1, 1, 100, 100);
  doc.SetPoint(1, 2, 200, 100);
  doc.SetPoint(2, 3, 50, 50);
  view.selection().points.Select(1);
  view.selection().points.Select(2);
  QTest::keyClick(&view, Qt::Key_Left);
  view.selection().points.Deselect(1);
  view.selection().points.Deselect(2);
  view.selection().points.Select(3);  // set on photograph 2 only
  QTest::keyClick(&view, Qt::Key_Left);
  EXPECT_EQ(ImageOf(1, 1), QPointF(100, 100));
  EXPECT_EQ(ImageOf(1, 2), QPointF(200, 100));
  EXPECT_FALSE(doc.IsPointSet(1, 3));
  EXPECT_EQ(ImageOf(2, 3), QPointF(50, 50));
}

TEST_F(ToolKeyTest, LettersToggleTheirSettingsWithOrWithoutShift) {
  ProjectSettings& s = doc.settings;
  const std::pair<Qt::Key, int*> keys[] = {
      {Qt::Key_R, &s.showPoints},      {Qt::Key_P, &s.showPolygons},
      {Qt::Key_L, &s.showLines},       {Qt::Key_N, &s.showPointNumbers},
      {Qt::Key_D, &s.showLineLengths}, {Qt::Key_A, &s.showAllPolygons},
      {Qt::Key_E, &s.showResidual},
  };
  for (const auto& [key, setting] : keys) {
    *setting = 1;
    QTest::keyClick(&view, key);
    EXPECT_EQ(*setting, 0) << key;
    QTest::keyClick(&view, key, Qt::ShiftModifier);
    EXPECT_EQ(*setting, 1) << key;
    // Anything but 1 counts as off.
    *setting = 2;
    QTest::keyClick(&view, key);
    EXPECT_EQ(*setting, 1) << key;
  }
}

TEST_F(ToolKeyTest, FFitsTheWindow) {
  view.SetZoom(4.0);
  QTest::keyClick(&view, Qt::Key_F);
  // 400 x 300 without scroll bars: 0.375 x 1000 = 375, down to a multiple of 4.
  EXPECT_DOUBLE_EQ(view.zoom, 0.372);
}

TEST_F(ToolKeyTest, EveryKeyReleaseButAutoRepeatEndsTheAction) {
  const int start = doc.actionCounter;
  QTest::keyClick(&view, Qt::Key_Q);
  Hold(Qt::Key_Shift, Qt::ShiftModifier);
  SendKey(view, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, true);
  EXPECT_TRUE(view.shiftDown());
  Lift(Qt::Key_Shift);
  EXPECT_FALSE(view.shiftDown());
  EXPECT_EQ(doc.actionCounter, start + 2);
}

}  // namespace
}  // namespace korvanel::test

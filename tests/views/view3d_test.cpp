#include "views/view3d.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <array>
#include <cmath>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"
#include "views/face_before_camera.h"
#include "views/render3d.h"

namespace korvanel {
namespace {

// Counts the refresh requests that reach a view of the project.
class CountingView : public View {
 public:
  CountingView() : View(ViewKind::Table) {}
  void OnUpdate(View*, long) override { ++updates; }
  int updates = 0;
};

// The 3x3 rotation part of the viewer matrix, row by row.
using Rows = std::array<double, 9>;

Rows RotationOf(const ViewerCamera& camera) {
  Rows r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = camera.m.Get(i + 1, j + 1);
  return r;
}

void ExpectRows(const Rows& got, const Rows& want, double tolerance = 1e-15) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << "element " << k;
}

class View3DTest : public ::testing::Test {
 protected:
  View3DTest() {
    doc.AddView(&view);
    doc.AddView(&other);
    view.resize(200, 100);
  }

  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }

  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  C3DView view;
  CountingView other;
};

TEST_F(View3DTest, EachKeyTurnsOrZoomsAboutTheViewersAxesAndRedrawsAtOnce) {
  const double a = 5.0 * 0.0174532925;
  const double c = std::cos(a), s = std::sin(a);
  const struct {
    int key;
    Rows rotation;  // R M with M the identity
  } cases[] = {
      {Qt::Key_Right, {c, 0, -s, 0, 1, 0, s, 0, c}},  // Ry(+a)
      {Qt::Key_Left, {c, 0, s, 0, 1, 0, -s, 0, c}},   // Ry(-a)
      {Qt::Key_Down, {1, 0, 0, 0, c, s, 0, -s, c}},   // Rx(+a)
      {Qt::Key_Up, {1, 0, 0, 0, c, -s, 0, s, c}},     // Rx(-a)
      {Qt::Key_End, {c, s, 0, -s, c, 0, 0, 0, 1}},    // Rz(+a)
      {Qt::Key_Home, {c, -s, 0, s, c, 0, 0, 0, 1}},   // Rz(-a)
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    view.camera() = ViewerCamera();
    const int renders = view.renderCount();
    Press(k.key);
    ExpectRows(RotationOf(view.camera()), k.rotation);
    EXPECT_EQ(view.camera().zoom, 1.0);
    EXPECT_EQ(view.renderCount(), renders + 1);
  }

  // Rotations act on the viewer's axes: a second key multiplies from the left.
  view.camera() = ViewerCamera();
  Press(Qt::Key_Right);
  Press(Qt::Key_Down);
  const Rows m = RotationOf(view.camera());
  ExpectRows(m, {c, 0, -s, s * s, c, c * s, c * s, -s, c * c});

  // Zoom: Page Up closer, Page Down farther, without limit.
  view.camera() = ViewerCamera();
  Press(Qt::Key_PageUp);
  EXPECT_DOUBLE_EQ(view.camera().zoom, 0.9);
  view.camera().zoom = 1.0;
  for (int k = 0; k < 50; ++k) Press(Qt::Key_PageDown);
  EXPECT_NEAR(view.camera().zoom, 117.39085, 1e-4);
  ExpectRows(RotationOf(view.camera()), {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(other.updates, 0);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(View3DTest, TheWheelMovesTheEyeAsPageUpAndPageDownDo) {
  const auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  };
  view.camera() = ViewerCamera();
  wheel(120);  // one notch forward: nearer
  EXPECT_DOUBLE_EQ(view.camera().zoom, 0.9);
  // Two notches back are two Page Downs.
  view.camera().zoom = 0.9;
  Press(Qt::Key_PageDown);
  Press(Qt::Key_PageDown);
  const double byKeys = view.camera().zoom;
  view.camera().zoom = 0.9;
  wheel(-240);
  EXPECT_DOUBLE_EQ(view.camera().zoom, byKeys);
  EXPECT_GT(byKeys, 0.9);
  // A fine-grained wheel adds up to whole notches.
  view.camera() = ViewerCamera();
  wheel(60);
  EXPECT_DOUBLE_EQ(view.camera().zoom, 1.0);
  wheel(60);
  EXPECT_DOUBLE_EQ(view.camera().zoom, 0.9);
}

TEST_F(View3DTest, RightMovesTheNearSideToTheRight) {
  Press(Qt::Key_Right);
  // A point before the rotation centre (towards the viewer) moves right, one beyond it left.
  view.camera().m.Set(3, 4, 10.0);
  EXPECT_GT(ViewerProject({0, 0, -1}, 200, 100, view.camera().m).sx, 100.0);
  EXPECT_LT(ViewerProject({0, 0, 1}, 200, 100, view.camera().m).sx, 100.0);
  view.camera() = ViewerCamera();
  Press(Qt::Key_Down);
  view.camera().m.Set(3, 4, 10.0);  // the draw after the key set it from the (empty) project
  EXPECT_GT(ViewerProject({0, 0, -1}, 200, 100, view.camera().m).sy, 50.0);
}

TEST_F(View3DTest, TheIncrementAngleScalesAndReversesTheKeys) {
  doc.settings.incrementAngle = -5.0;
  Press(Qt::Key_Right);
  const Rows reversed = RotationOf(view.camera());
  view.camera() = ViewerCamera();
  doc.settings.incrementAngle = 5.0;
  Press(Qt::Key_Left);
  EXPECT_EQ(RotationOf(view.camera()), reversed);

  // Angle 0: nothing turns, yet every key redraws, also one the viewer does not know.
  view.camera() = ViewerCamera();
  doc.settings.incrementAngle = 0.0;
  const int renders = view.renderCount();
  for (int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_A, Qt::Key_Shift})
    Press(key);
  ExpectRows(RotationOf(view.camera()), {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(view.renderCount(), renders + 6);
}

TEST_F(View3DTest, LettersToggleTheProjectsViewerSettingsForEveryView) {
  const struct {
    int key;
    int ProjectSettings::*setting;
    int initial;
  } cases[] = {{Qt::Key_P, &ProjectSettings::view3dShowPolygons, 1},
               {Qt::Key_L, &ProjectSettings::view3dShowLines, 0},
               {Qt::Key_T, &ProjectSettings::textureMapping, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(doc.settings.*k.setting, k.initial);
    const int updates = other.updates;
    Press(k.key);
    EXPECT_EQ(doc.settings.*k.setting, 1 - k.initial);
    EXPECT_EQ(other.updates, updates + 1);
    // With Shift or Ctrl the letter does the same.
    Press(k.key, Qt::ShiftModifier);
    EXPECT_EQ(doc.settings.*k.setting, k.initial);
    Press(k.key, Qt::ControlModifier);
    EXPECT_EQ(doc.settings.*k.setting, 1 - k.initial);
    Press(k.key);
  }
  // A setting stored as another non-zero value counts as on.
  doc.settings.view3dShowLines = 7;
  Press(Qt::Key_L);
  EXPECT_EQ(doc.settings.view3dShowLines, 0);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(View3DTest, LeftButtonDragsTurnByHalfATurnPerWindowWidth) {
  Mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(view.camera().lastX, 10);
  EXPECT_EQ(view.camera().lastY, 10);
  const int renders = view.renderCount();
  Mouse(QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view.renderCount(), renders + 1);
  EXPECT_EQ(view.camera().lastX, 60);
  EXPECT_EQ(view.camera().lastY, 30);

  // Ry(50 pi / 200) first, then Rx(20 pi / 100).
  ViewerCamera want;
  RotateViewer(want, ViewerAxis::kY, 50 * 3.14159265 / 200);
  RotateViewer(want, ViewerAxis::kX, 20 * 3.14159265 / 100);
  EXPECT_EQ(RotationOf(view.camera()), RotationOf(want));
  const double cy = std::cos(50 * 3.14159265 / 200), sy = std::sin(50 * 3.14159265 / 200);
  const double cx = std::cos(20 * 3.14159265 / 100), sx = std::sin(20 * 3.14159265 / 100);
  ExpectRows(RotationOf(view.camera()), {cy, 0, -sy, sx * sy, cx, sx * cy, cx * sy, -sx, cx * cy});

  // Without the button nothing changes, not even the last position.
  const Rows before = RotationOf(view.camera());
  Mouse(QEvent::MouseMove, {150, 90}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(RotationOf(view.camera()), before);
  EXPECT_EQ(view.camera().lastX, 60);

  // A full window width is half a turn about the vertical axis (3.14159265 is 3.6e-9 short).
  view.camera() = ViewerCamera();
  view.camera().lastX = 0;
  view.camera().lastY = 40;
  Mouse(QEvent::MouseMove, {200, 40}, Qt::NoButton, Qt::LeftButton);
  ExpectRows(RotationOf(view.camera()), {-1, 0, 0, 0, 1, 0, 0, 0, -1}, 1e-8);
}

TEST_F(View3DTest, ThePictureIsTheRenderersAndFollowsTheProject) {
  const QImage empty = view.Picture();
  ASSERT_EQ(empty.size(), QSize(200, 100));
  EXPECT_EQ(empty.pixel(0, 0), kViewerBackground);
  EXPECT_EQ(empty.pixel(199, 99), kViewerBackground);

  // A face at depth 5 before a solved camera at the origin; the next key draws it.
  test::AddFaceBeforeCamera(doc);
  Press(Qt::Key_Space);
  const QImage face = view.Picture();
  EXPECT_EQ(face.pixel(100, 50), 0xFFC8C8C8u);  // flat: the slot has no photograph to sample
  EXPECT_EQ(face.pixel(10, 50), kViewerBackground);
  // Without a project there is nothing to draw and nothing fails.
  C3DView lonely;
  lonely.resize(40, 40);
  EXPECT_TRUE(lonely.Picture().isNull());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&lonely, &press);
  EXPECT_EQ(lonely.renderCount(), 0);
}

}  // namespace
}  // namespace korvanel

namespace korvanel {
namespace {

TEST_F(View3DTest, BeforeAnyCalculationTheViewerSaysWhereTheModelComesFrom) {
  EXPECT_EQ(view.Notice().toStdString(), "No calculated model yet: choose Model \u203A Calculate.");
  doc.cameras[0].alpha = 0.0;
  EXPECT_TRUE(view.Notice().isEmpty());
}

}  // namespace
}  // namespace korvanel

// Two image views of one project (photographs 1 and 2, 1000 x 800) on the offscreen platform,
// driven with QTest's mouse and key events the way a user drives them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model/korvanel_doc.h"
#include "support/bmp_file.h"
#include "views/editing_tool_set.h"
#include "views/korvanel_view.h"
#include "views/view_fixture.h"

namespace korvanel::test {

class ToolTest : public DrawingTest {
 protected:
  void SetUp() override {
    SetPhotograph(1, SolidRaster(1000, 800, 0x336699));
    SetPhotograph(2, SolidRaster(1000, 800, 0x996633));
    for (CKorvanelView* v : {&view, &other}) {
      v->SetTool(std::make_unique<EditingToolSet>());
      doc.AddView(v);
      v->OnInitialUpdate();
      v->resize(400, 300);
      v->show();
      v->SetZoom(1.0);
    }
    ASSERT_EQ(view.imageNumber, 1);
    ASSERT_EQ(other.imageNumber, 2);
  }

  void TearDown() override {
    // QTest remembers held buttons between events; none may leak into the next test.
    ASSERT_EQ(QTestPrivate::qtestMouseButtons, Qt::NoButton);
  }

  void Use(int tool) {
    doc.currentTool = tool;
    doc.referencePoint = 0;
  }

  static void Press(CKorvanelView& v, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(v.viewport(), button, modifiers, at);
  }
  static void Release(CKorvanelView& v, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseRelease(v.viewport(), button, modifiers, at);
  }
  static void Click(CKorvanelView& v, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(v.viewport(), button, modifiers, at);
  }
  // QTest moves only with a button held; a hovering move is sent as the window system sends it.
  static void Hover(CKorvanelView& v, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), v.viewport()->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.viewport(), &move);
  }
  // Press, moves through each of `path`, release at its end.
  static void Drag(CKorvanelView& v, QPoint from, const std::vector<QPoint>& path,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Press(v, from, Qt::LeftButton, modifiers);
    for (const QPoint& at : path) QTest::mouseMove(v.viewport(), at);
    Release(v, path.empty() ? from : path.back(), Qt::LeftButton, modifiers);
  }

  static void SendKey(CKorvanelView& v, QEvent::Type type, int key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(&v, &event);
  }

  // The object of `tool` in a view's tool set, for the state of its gesture.
  template <class Tool>
  static const Tool& ToolOf(const CKorvanelView& v, int tool) {
    return dynamic_cast<const Tool&>(*dynamic_cast<EditingToolSet&>(*v.tool()).ToolFor(tool));
  }

  QPoint WindowOf(const CKorvanelView& v, int point) const {
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(v.imageNumber, point, x, y);
    return v.ImageToWindow(x, y);
  }
  QPointF ImageOf(int image, int point) const {
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(image, point, x, y);
    return {x, y};
  }

  // The line list as end point pairs, the polygon list as (owner, corners...).
  std::vector<std::pair<int, int>> Lines() const {
    std::vector<std::pair<int, int>> lines;
    for (int n = 0; n < doc.lineCount; ++n)
      lines.emplace_back(doc.lines[n].pointA, doc.lines[n].pointB);
    return lines;
  }
  std::vector<std::array<int, 5>> Polygons() const {
    std::vector<std::array<int, 5>> polygons;
    for (int n = 0; n < doc.polygonCount; ++n) {
      const PolygonRecord& p = doc.polygons[n];
      polygons.push_back({p.image, p.corners[0], p.corners[1], p.corners[2], p.corners[3]});
    }
    return polygons;
  }

  CKorvanelView view;   // photograph 1
  CKorvanelView other;  // photograph 2
};

}  // namespace korvanel::test

// The editing tools driven by mouse events on real image views.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "framework/command_ids.h"
#include "model/korvanel_doc.h"
#include "support/camera_at_origin.h"
#include "views/tool_fixture.h"

namespace korvanel::test {
namespace {

TEST_F(ToolTest, SnapToleranceIsSnapDistanceOverZoomAndStrict) {
  view.SetZoom(2.0);  // 10 window pixels are 5 image pixels
  Use(kToolPick);
  struct Case {
    double pointX;
    bool hit;
  };
  // The click lands on image x = 105: 4.9 pixels from the first point, 5.0 from the second.
  for (const Case c : {Case{100.1, true}, Case{100.0, false}}) {
    doc.SetPoint(1, 1, c.pointX, 50.0);
    Click(view, QPoint(210, 100));
    EXPECT_EQ(view.selection().points.IsSelected(1), c.hit) << c.pointX;
  }
  // Equally near points: the lower number is hit.
  doc.SetPoint(1, 1, 100.0, 52.0);
  doc.SetPoint(1, 2, 100.0, 48.0);
  Click(view, QPoint(200, 100));
  EXPECT_TRUE(view.selection().points.IsSelected(1));
  EXPECT_FALSE(view.selection().points.IsSelected(2));
  // A snap distance of 0 hits nothing, even half a pixel from a point.
  doc.settings.snapDistance = 0.0;
  Click(view, QPoint(201, 104));
  EXPECT_FALSE(view.selection().points.IsSelected(1));
}

TEST_F(ToolTest, PointToolAddsUnderTheNextNumberAsOneActionEach) {
  Use(kToolPoint);
  view.horizontalScrollBar()->setValue(30);
  Click(view, QPoint(10, 20));
  Click(view, QPoint(50, 60));
  EXPECT_EQ(doc.highestPointNumber, 2);
  EXPECT_EQ(ImageOf(1, 1), QPointF(40, 20));
  EXPECT_EQ(ImageOf(1, 2), QPointF(80, 60));
  EXPECT_FALSE(doc.IsPointSet(2, 1));
  doc.Undo();
  EXPECT_TRUE(doc.IsPointSet(1, 1));
  EXPECT_FALSE(doc.IsPointSet(1, 2));
}

TEST_F(ToolTest, LineToolChainsUntilTheRightButton) {
  const QPointF at[] = {{50, 50}, {100, 50}, {150, 50}, {50, 150}, {100, 150}};
  for (int p = 1; p <= 5; ++p) doc.SetPoint(1, p, at[p - 1].x(), at[p - 1].y());
  Use(kToolLine);
  Click(view, QPoint(52, 49));  // near 1
  Click(view, QPoint(100, 50));
  Click(view, QPoint(150, 52));
  Click(view, QPoint(300, 250));  // on nothing: the chain goes on from 3
  Click(view, QPoint(150, 50));   // 3 again: nothing
  Click(view, QPoint(50, 50), Qt::RightButton);
  EXPECT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 0);
  Click(view, QPoint(50, 150));
  Click(view, QPoint(100, 150));
  Click(view, QPoint(100, 150));  // the same point twice adds nothing
  EXPECT_EQ(Lines(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 5}}));
  // Each line is an action of its own.
  doc.Undo();
  EXPECT_EQ(Lines(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
}

TEST_F(ToolTest, LineToolRubberLineFollowsTheHoveringMouse) {
  doc.SetPoint(1, 1, 50, 50);
  Use(kToolLine);
  Click(view, QPoint(50, 50));
  Hover(view, QPoint(150, 50));
  EXPECT_EQ(ToolOf<LineTool>(view, kToolLine).Rubber(view),
            RubberFigure::Line(QPoint(50, 50), QPoint(150, 50)));
  // Inverted along the line, the photograph elsewhere.
  const QImage window = view.viewport()->grab().toImage();
  EXPECT_EQ(window.pixel(100, 50), 0xFFCC9966u);
  EXPECT_EQ(window.pixel(100, 60), 0xFF336699u);
}

TEST_F(ToolTest, PolygonToolQuadrilateralsAndRightClickTriangles) {
  const QPointF at[] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
  for (int p = 1; p <= 4; ++p) doc.SetPoint(1, p, at[p - 1].x(), at[p - 1].y());
  Use(kToolPolygon);
  for (int p : {1, 2, 3}) Click(view, WindowOf(view, p));
  Click(view, QPoint(10, 10), Qt::RightButton);
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 1, 2, 3, 3}}));
  // Two corners and the right button: dropped.
  for (int p : {1, 2}) Click(view, WindowOf(view, p));
  Click(view, QPoint(10, 10), Qt::RightButton);
  EXPECT_EQ(ToolOf<PolygonTool>(view, kToolPolygon).cornerCount(), 0);
  EXPECT_EQ(doc.polygonCount, 1);
  // Clicks away from points are ignored; the fourth corner stores the quadrilateral.
  Click(view, QPoint(300, 250));
  for (int p : {4, 3, 2, 1}) Click(view, WindowOf(view, p));
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 1, 2, 3, 3}, {1, 4, 3, 2, 1}}));
  EXPECT_EQ(ToolOf<PolygonTool>(view, kToolPolygon).cornerCount(), 0);
}

// The triangle stored with the right button ends no action: it goes with the next one.
TEST_F(ToolTest, RightClickTriangleJoinsTheNextAction) {
  for (int p = 1; p <= 3; ++p) doc.SetPoint(1, p, 50.0 * p, 50.0 * p);
  ++doc.actionCounter;
  Use(kToolPolygon);
  for (int p : {1, 2, 3}) Click(view, WindowOf(view, p));
  Click(view, QPoint(10, 10), Qt::RightButton);
  Use(kToolPoint);
  Click(view, QPoint(300, 20));
  ASSERT_EQ(doc.polygonCount, 1);
  ASSERT_EQ(doc.highestPointNumber, 4);
  doc.Undo();
  EXPECT_EQ(doc.polygonCount, 0);
  EXPECT_FALSE(doc.IsPointSet(1, 4));
  EXPECT_TRUE(doc.IsPointSet(1, 3));
}

TEST_F(ToolTest, PickPressSelectsOneThingCtrlAdds) {
  doc.SetPoint(1, 1, 50, 50);
  doc.SetPoint(1, 2, 150, 50);
  doc.SetPoint(1, 3, 150, 150);
  doc.AddLine(2, 3);
  Use(kToolPick);
  Click(view, QPoint(50, 50));
  Click(view, QPoint(150, 50));
  EXPECT_FALSE(view.selection().points.IsSelected(1));
  EXPECT_TRUE(view.selection().points.IsSelected(2));
  Click(view, QPoint(50, 50), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(view.selection().points.IsSelected(1));
  EXPECT_TRUE(view.selection().points.IsSelected(2));
  // A hit is never deselected by a press, also with Ctrl.
  Click(view, QPoint(50, 50), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(view.selection().points.IsSelected(1));
  // With points hidden the line under the point is selected instead.
  doc.settings.showPoints = 0;
  Click(view, QPoint(150, 52));
  EXPECT_FALSE(view.selection().points.IsSelected(2));
  EXPECT_TRUE(view.selection().lines.IsSelected(1));
}

TEST_F(ToolTest, PickBandSelectsInsideAndCtrlKeepsTheRest) {
  doc.SetPoint(1, 1, 50, 50);
  doc.SetPoint(1, 2, 150, 50);
  doc.SetPoint(1, 3, 300, 200);
  doc.AddLine(1, 2);
  doc.AddPolygon(1, {1, 2, 2, 1});
  doc.AddPolygon(2, {1, 2, 2, 1});  // another photograph's
  Use(kToolPick);
  Drag(view, QPoint(20, 20), {QPoint(100, 80), QPoint(200, 100)});
  EXPECT_TRUE(view.selection().points.IsSelected(1));
  EXPECT_TRUE(view.selection().points.IsSelected(2));
  EXPECT_FALSE(view.selection().points.IsSelected(3));
  EXPECT_TRUE(view.selection().lines.IsSelected(1));
  EXPECT_TRUE(view.selection().polygons.IsSelected(1));
  EXPECT_FALSE(view.selection().polygons.IsSelected(2));
  EXPECT_TRUE(ToolOf<PickTool>(view, kToolPick).banding());
  // Ctrl adds point 3 and keeps the others.
  Drag(view, QPoint(380, 280), {QPoint(280, 180)}, Qt::ControlModifier);
  EXPECT_TRUE(view.selection().points.IsSelected(1));
  EXPECT_TRUE(view.selection().points.IsSelected(3));
  // A band over empty space without Ctrl clears everything.
  Drag(view, QPoint(200, 250), {QPoint(250, 280)});
  for (int p = 1; p <= 3; ++p) EXPECT_FALSE(view.selection().points.IsSelected(p));
  EXPECT_FALSE(view.selection().lines.IsSelected(1));
  EXPECT_FALSE(view.selection().polygons.IsSelected(1));
}

TEST_F(ToolTest, PickBandIsInvertedWhileDraggedAndGoneAfter) {
  Use(kToolPick);
  Press(view, QPoint(20, 20));
  QTest::mouseMove(view.viewport(), QPoint(120, 90));
  QImage window = view.viewport()->grab().toImage();
  EXPECT_EQ(window.pixel(70, 20), 0xFFCC9966u);   // top edge
  EXPECT_EQ(window.pixel(120, 50), 0xFFCC9966u);  // right edge
  EXPECT_EQ(window.pixel(70, 50), 0xFF336699u);   // inside: the photograph
  Release(view, QPoint(120, 90));
  window = view.viewport()->grab().toImage();
  EXPECT_EQ(window.pixel(70, 20), 0xFF336699u);
}

// The drag's records carry one action number: one Undo puts the point back.
TEST_F(ToolTest, DraggingASelectedPointIsOneAction) {
  doc.SetPoint(1, 1, 50, 50);
  doc.SetPoint(2, 1, 70, 70);
  ++doc.actionCounter;
  Use(kToolPick);
  Drag(view, QPoint(52, 50), {QPoint(60, 60), QPoint(80, 75), QPoint(120, 90)});
  EXPECT_EQ(ImageOf(1, 1), QPointF(120, 90));
  EXPECT_EQ(ImageOf(2, 1), QPointF(70, 70));
  doc.Undo();
  EXPECT_EQ(ImageOf(1, 1), QPointF(50, 50));
  // Ctrl held: nothing moves.
  Click(view, QPoint(50, 50));
  SendKey(view, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  Drag(view, QPoint(50, 50), {QPoint(90, 90)}, Qt::ControlModifier);
  SendKey(view, QEvent::KeyRelease, Qt::Key_Control);
  EXPECT_EQ(ImageOf(1, 1), QPointF(50, 50));
}

// A found target's mark stays put under a drag that selects it; a press with Alt moves it, and
// from then on it is the user's. One Undo gives the found mark back.
TEST_F(ToolTest, FoundTargetsMoveOnlyWithAlt) {
  doc.SetPoint(1, 1, 50, 50, /*target=*/true);
  doc.SetPoint(1, 2, 150, 50);
  ++doc.actionCounter;
  Use(kToolPick);
  Drag(view, QPoint(50, 50), {QPoint(60, 60), QPoint(90, 70)});
  EXPECT_EQ(ImageOf(1, 1), QPointF(50, 50));
  EXPECT_TRUE(doc.IsTargetMark(1, 1));
  Drag(view, QPoint(150, 50), {QPoint(160, 60)});
  EXPECT_EQ(ImageOf(1, 2), QPointF(160, 60));

  Drag(view, QPoint(50, 50), {QPoint(60, 60), QPoint(90, 70)}, Qt::AltModifier);
  EXPECT_EQ(ImageOf(1, 1), QPointF(90, 70));
  EXPECT_FALSE(doc.IsTargetMark(1, 1));
  doc.Undo();
  EXPECT_EQ(ImageOf(1, 1), QPointF(50, 50));
  EXPECT_TRUE(doc.IsTargetMark(1, 1));
}

// Cameras 1 and 2 look along +Z from one unit apart, so the epipolar lines are finite and slanted.
void SetCameras(CKorvanelDoc& doc) {
  doc.cameras[0] = doc.cameras[1] = CameraAtOrigin(1000.0, 800.0, 1000.0);
  doc.cameras[1].X0 = -1.0;
  doc.cameras[1].Y0 = -0.5;
  doc.cameras[1].Z0 = 0.3;
}

TEST_F(ToolTest, ShiftDragKeepsThePointOnItsEpipolarLine) {
  SetCameras(doc);
  doc.SetPoint(1, 1, 50, 50);
  doc.SetPoint(2, 1, 300, 250);
  double a = NOT_SET, b = NOT_SET;
  doc.EpipolarLine(1, 2, 1, a, b);
  ASSERT_TRUE(std::isfinite(a) && std::isfinite(b) && a != 0.0);
  Use(kToolPick);
  Click(view, QPoint(50, 50));
  SendKey(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Drag(view, QPoint(50, 50), {QPoint(120, 90)}, Qt::ShiftModifier);
  const QPointF p = ImageOf(1, 1);
  EXPECT_NEAR(p.y(), b + a * p.x(), 1e-9);
  // The foot of the perpendicular from the mouse.
  EXPECT_NEAR((120 - p.x()) + a * (90 - p.y()), 0.0, 1e-9);
}

// Without cameras, or with a line that is not finite, the point stays at the mouse.
TEST_F(ToolTest, ShiftDragWithoutAUsableLineStaysAtTheMouse) {
  doc.SetPoint(1, 1, 50, 50);
  doc.SetPoint(2, 1, 300, 250);
  Use(kToolPick);
  Click(view, QPoint(50, 50));
  SendKey(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Drag(view, QPoint(50, 50), {QPoint(120, 90)}, Qt::ShiftModifier);
  EXPECT_EQ(ImageOf(1, 1), QPointF(120, 90));

  // Cameras one unit apart along x with nothing else: the epipole is at infinity and the line
  // comes out as NaN.
  SetCameras(doc);
  doc.cameras[1].Y0 = doc.cameras[1].Z0 = 0.0;
  double a = NOT_SET, b = NOT_SET;
  doc.EpipolarLine(1, 2, 1, a, b);
  ASSERT_FALSE(std::isfinite(a) && std::isfinite(b));
  Drag(view, QPoint(120, 90), {QPoint(140, 95)}, Qt::ShiftModifier);
  EXPECT_EQ(ImageOf(1, 1), QPointF(140, 95));
}

TEST_F(ToolTest, ReferenceToolRenumbersTheClickedPointEverywhere) {
  SetPhotograph(3, SolidRaster(1000, 800, 0x123456));
  doc.SetPoint(1, 7, 50, 50);
  doc.SetPoint(2, 12, 80, 80);
  doc.SetPoint(3, 12, 90, 90);
  doc.OnCommand(cmd::kReferenceTool);
  EXPECT_EQ(services.status.last(),
            "Click the point to reference, or an empty place for a new one");
  Click(view, QPoint(50, 50));
  EXPECT_EQ(doc.referencePoint, 7);
  EXPECT_EQ(services.status.last(), "Click point 7 on another photograph; right-click to end");
  Click(other, QPoint(80, 81));
  EXPECT_EQ(doc.referencePoint, 7);
  EXPECT_EQ(ImageOf(2, 7), QPointF(80, 80));
  EXPECT_EQ(ImageOf(3, 7), QPointF(90, 90));
  EXPECT_FALSE(doc.IsPointSet(2, 12));
  EXPECT_FALSE(doc.IsPointSet(3, 12));
  // The right button ends referencing.
  Click(other, QPoint(10, 10), Qt::RightButton);
  EXPECT_EQ(doc.referencePoint, 0);
  EXPECT_EQ(services.status.last(),
            "Click the point to reference, or an empty place for a new one");
}

TEST_F(ToolTest, ReferenceToolPlacesNewAndDetaches) {
  Use(kToolReference);
  // Nothing marked: a new point becomes the reference point ...
  Click(view, QPoint(40, 40));
  EXPECT_EQ(doc.referencePoint, 1);
  // ... and a click where nothing is marked on another photograph places it there.
  Click(other, QPoint(60, 60));
  EXPECT_EQ(ImageOf(2, 1), QPointF(60, 60));
  EXPECT_EQ(doc.highestPointNumber, 1);
  // Shift on a marked point: the mark keeps its place under a new number, the reference stays.
  Click(other, QPoint(60, 60), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(doc.referencePoint, 1);
  EXPECT_FALSE(doc.IsPointSet(2, 1));
  EXPECT_EQ(ImageOf(2, 2), QPointF(60, 60));
  EXPECT_EQ(ImageOf(1, 1), QPointF(40, 40));
  // Shift where photograph 2 lacks the reference point: a new point becomes the reference.
  Click(other, QPoint(200, 200), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(doc.referencePoint, 3);
  EXPECT_EQ(ImageOf(2, 3), QPointF(200, 200));
}

TEST_F(ToolTest, ZoomToolRectangleAndClickThresholds) {
  Use(kToolZoom);
  const QSize client = view.viewport()->size();
  Drag(view, QPoint(100, 100), {QPoint(105, 105), QPoint(111, 111)});
  const double z = std::min(client.width() / 11.0, client.height() / 11.0);
  EXPECT_DOUBLE_EQ(view.zoom, z);
  EXPECT_EQ(view.ScrollOffset(),
            QPoint(static_cast<int>(100 * z + 0.5), static_cast<int>(100 * z + 0.5)));

  // 11 x 10 window pixels is a click: the zoom doubles and the spot stays under the mouse.
  view.SetZoom(1.0);
  view.ScrollTo(QPoint(0, 0));
  Drag(view, QPoint(100, 100), {QPoint(111, 110)});
  EXPECT_EQ(view.zoom, 2.0);
  EXPECT_EQ(view.ScrollOffset(), QPoint(100, 100));

  // The right button halves it around the mouse: image (75, 70) under window (50, 40).
  Click(view, QPoint(50, 40), Qt::RightButton);
  EXPECT_EQ(view.zoom, 1.0);
  EXPECT_EQ(view.ScrollOffset(), QPoint(25, 30));
}

TEST_F(ToolTest, ToolCommandResetsEveryViewAndEndsReferencing) {
  for (int image : {1, 2}) {
    doc.SetPoint(image, 1, 50, 50);
    doc.SetPoint(image, 2, 150, 50);
  }
  // A polygon begun on the other photograph, a line on this one.
  Use(kToolPolygon);
  Click(other, QPoint(50, 50));
  Click(other, QPoint(150, 50));
  ASSERT_EQ(ToolOf<PolygonTool>(other, kToolPolygon).cornerCount(), 2);
  Use(kToolLine);
  Click(view, QPoint(50, 50));
  ASSERT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 1);
  view.selection().points.Select(1);
  other.selection().lines.Select(4);
  SendKey(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(view.shiftDown());
  doc.referencePoint = 2;
  ASSERT_TRUE(doc.OnCommand(cmd::kPolygonTool));
  EXPECT_EQ(doc.currentTool, kToolPolygon);
  EXPECT_EQ(doc.referencePoint, 0);
  EXPECT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 0);
  EXPECT_FALSE(view.selection().points.IsSelected(1));
  EXPECT_FALSE(other.selection().lines.IsSelected(4));
  EXPECT_EQ(ToolOf<PolygonTool>(other, kToolPolygon).cornerCount(), 0);
  EXPECT_FALSE(view.shiftDown());
}

// Line or polygon numbers that shift take the pending line and polygon with them.
TEST_F(ToolTest, PendingToolStateFollowsShiftingNumbers) {
  for (int p = 1; p <= 3; ++p) doc.SetPoint(1, p, 50.0 * p, 50.0);
  doc.AddLine(1, 2);
  Use(kToolLine);
  Click(view, WindowOf(view, 3));
  ASSERT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 3);
  Use(kToolPolygon);
  Click(view, WindowOf(view, 1));
  Hover(view, QPoint(200, 200));
  ASSERT_EQ(ToolOf<PolygonTool>(view, kToolPolygon).cornerCount(), 1);
  EXPECT_EQ(view.viewport()->grab().toImage().pixel(125, 125), 0xFFCC9966u);
  doc.DeleteLine(1);
  doc.UpdateAllViews(nullptr, 0);
  EXPECT_EQ(ToolOf<PolygonTool>(view, kToolPolygon).cornerCount(), 0);
  EXPECT_EQ(ToolOf<LineTool>(view, kToolLine).startPoint(), 0);
  // The rubber figure went with it.
  EXPECT_EQ(view.viewport()->grab().toImage().pixel(125, 125), 0xFF336699u);
}

TEST_F(ToolTest, CursorsFollowTheTool) {
  Use(kToolPick);
  doc.UpdateAllViews(nullptr, 0);
  EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
  struct Case {
    int tool;
    QPoint hotSpot;
  };
  for (const Case c :
       {Case{kToolPoint, {8, 8}}, Case{kToolLine, {0, 0}}, Case{kToolPolygon, {0, 0}},
        Case{kToolReference, {8, 8}}, Case{kToolZoom, {8, 8}}}) {
    Use(c.tool);
    doc.UpdateAllViews(nullptr, 0);
    const QCursor cursor = other.viewport()->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.tool;
    EXPECT_EQ(cursor.hotSpot(), c.hotSpot) << c.tool;
    EXPECT_FALSE(cursor.pixmap().isNull()) << c.tool;
  }
}

}  // namespace
}  // namespace korvanel::test

/*
 * Drives a CKorvanelView over a single-colour photograph of 1000 x 800 pixels and checks its zoom,
 * scrolling, commands, key state, selections, rendering and printing. ImageViewTest attaches a
 * fresh view to the document and runs its initial update before each test body. The tests then act
 * through direct calls, Qt events or document edits, and read back the view's state, the recorded
 * window title or rendered pixels. Zoom ties much of this together, since it sets the content
 * size, the percentage in the title and the mapping between window and image coordinates.
 */
#include "views/korvanel_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <string>

#include "framework/command_ids.h"
#include "views/view_fixture.h"

namespace korvanel::test {
namespace {

class RecordingFrame : public Frame {
 public:
  // Keeps just the latest title, so a test has to read it before the next change. The parameter
  // hides the member, hence this->.
  void SetTitle(const std::string& title) override { this->title = title; }
  std::string title;
};

class ImageViewTest : public DrawingTest {
 protected:
  // The title, photograph and frame are in place before OnInitialUpdate, because the first test
  // expects the complete title without any further call.
  void SetUp() override {
    doc.SetTitle("house.kpf");
    SetPhotograph(1, SolidRaster(1000, 800, 0x336699));
    view.SetFrame(&frame);
    doc.AddView(&view);
    view.OnInitialUpdate();
  }

  RecordingFrame frame;
  // Declared after the frame it points to, so it is destroyed first; the document, a base class
  // member, outlives both.
  CKorvanelView view;
};

TEST_F(ImageViewTest, SetZoomClampsSizesTheContentAndRetitles) {
  EXPECT_EQ(view.imageNumber, 1);
  EXPECT_EQ(frame.title, "house.kpf - photo1.bmp - 100%");
  view.SetZoom(0.5);
  EXPECT_EQ(view.contentSize().width, 500);
  EXPECT_EQ(view.contentSize().height, 400);
  EXPECT_EQ(frame.title, "house.kpf - photo1.bmp - 50%");
  // Zoom is held between 0.01 and 100, so 250 ends as 10000% and 0 as 1%.
  view.SetZoom(250);
  EXPECT_EQ(view.zoom, 100.0);
  EXPECT_EQ(frame.title, "house.kpf - photo1.bmp - 10000%");
  view.SetZoom(0);
  EXPECT_EQ(view.zoom, 0.01);
  EXPECT_EQ(frame.title, "house.kpf - photo1.bmp - 1%");
}

TEST_F(ImageViewTest, CtrlWheelZoomsAboutTheMouseAndThePlainWheelScrolls) {
  view.resize(400, 300);
  view.SetZoom(1.0);
  view.ScrollTo({100, 100});
  const auto wheel = [&](QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
  };
  const QPointF mouse(120, 80);
  const QPointF before = view.WindowToImage(mouse);
  wheel(mouse, 480, Qt::ControlModifier);  // four notches: twice the zoom
  EXPECT_DOUBLE_EQ(view.zoom, 2.0);
  const QPointF after = view.WindowToImage(mouse);
  // Scroll bars hold whole pixels, and at zoom 2 one window pixel is half an image pixel, hence
  // the tolerance.
  EXPECT_NEAR(after.x(), before.x(), 0.5);
  EXPECT_NEAR(after.y(), before.y(), 0.5);

  const int top = view.verticalScrollBar()->value();
  wheel(mouse, -120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(view.zoom, 2.0);
  EXPECT_GT(view.verticalScrollBar()->value(), top);
}

TEST_F(ImageViewTest, ZoomToFitUsesTheWindowWithoutScrollBars) {
  view.SetZoom(4.0);  // scroll bars on both sides first
  view.resize(803, 600);
  view.ZoomToFit();
  // The tighter side decides: 600 / 800 = 0.75 is below 803 / 1000, so the height limits the zoom,
  // which ends slightly under that quotient. At a width of 403 the width limits it instead.
  EXPECT_DOUBLE_EQ(view.zoom, 0.748);
  EXPECT_EQ(frame.title, "house.kpf - photo1.bmp - 75%");
  view.resize(403, 600);
  view.ZoomToFit();
  EXPECT_DOUBLE_EQ(view.zoom, 0.4);
}

TEST_F(ImageViewTest, AnswersTheZoomCommands) {
  const std::pair<int, double> commands[] = {{cmd::kZoom25, 0.25},
                                             {cmd::kZoom50, 0.5},
                                             {cmd::kZoom100, 1.0},
                                             {cmd::kZoom200, 2.0},
                                             {cmd::kZoom400, 4.0}};
  for (const auto& [id, zoom] : commands) {
    // Starts disabled, so the check below passes only if the view itself enables the command.
    CommandState state{false, false};
    EXPECT_TRUE(view.OnUpdateCommand(id, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(view.OnCommand(id));
    EXPECT_EQ(view.zoom, zoom);
  }
  view.resize(403, 600);
  EXPECT_TRUE(view.OnCommand(cmd::kZoomFit));
  EXPECT_DOUBLE_EQ(view.zoom, 0.4);
  EXPECT_FALSE(view.OnCommand(cmd::kUndo));
}

TEST_F(ImageViewTest, AutomaticResizeFitsOnEveryWindowSizeChange) {
  // Qt holds back resize events while a widget is hidden, so the view must be shown for resizing
  // to reach it at once.
  view.show();
  view.resize(803, 600);
  EXPECT_EQ(view.zoom, 1.0);
  doc.settings.automaticResize = 1;
  view.resize(403, 600);
  EXPECT_DOUBLE_EQ(view.zoom, 0.4);
}

TEST_F(ImageViewTest, RendersTheWindowItShows) {
  view.resize(300, 200);
  view.SetZoom(0.5);
  const QImage rendered = view.Render();
  // Sized by the viewport, not the view, since a frame or scroll bars take part of the 300 x 200.
  const QImage expected = Draw(1, view.viewport()->width(), view.viewport()->height(), 0.5);
  EXPECT_EQ(rendered, expected);
  view.imageNumber = 3;  // a number with no photograph
  EXPECT_TRUE(view.Render().isNull());
}

TEST_F(ImageViewTest, ShiftStateIgnoresAutoRepeatAndClearsOnFocusLoss) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&view, &press);
  EXPECT_TRUE(view.shiftDown());
  // The last argument marks the release as auto-repeat; a held key sends such releases although it
  // is still down.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(&view, &repeat);
  EXPECT_TRUE(view.shiftDown());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &release);
  EXPECT_FALSE(view.shiftDown());
  QCoreApplication::sendEvent(&view, &press);
  // Shift is down again here. Once the focus is elsewhere the real release would go to another
  // widget, so losing it has to clear the state.
  QFocusEvent lost(QEvent::FocusOut);
  QCoreApplication::sendEvent(&view, &lost);
  EXPECT_FALSE(view.shiftDown());
  EXPECT_FALSE(view.ctrlDown());
}

// Line numbers shifted: a kept selection would name another line now.
TEST_F(ImageViewTest, DropsLineSelectionsWhenNumbersShift) {
  doc.SetPoint(1, 1, 10, 10);
  doc.SetPoint(1, 2, 20, 20);
  doc.SetPoint(1, 3, 30, 30);
  doc.AddLine(1, 2);
  doc.AddLine(2, 3);
  view.selection().lines.Select(2);
  view.selection().points.Select(1);
  // Nothing was renumbered yet, so this update must keep the selection.
  view.OnUpdate(nullptr, 0);
  EXPECT_TRUE(view.selection().lines.IsSelected(2));
  doc.DeleteLine(1);
  view.OnUpdate(nullptr, 0);
  EXPECT_FALSE(view.selection().lines.IsSelected(2));
  EXPECT_TRUE(view.selection().points.IsSelected(1));
}

TEST_F(ImageViewTest, WindowAndImageCoordinates) {
  view.resize(200, 200);
  view.SetZoom(2.0);
  view.horizontalScrollBar()->setValue(30);
  view.verticalScrollBar()->setValue(10);
  const QPointF image = view.WindowToImage(QPointF(10, 20));
  // Window position plus scroll offset, divided by the zoom: (10 + 30) / 2 = 20 and (20 + 10) / 2
  // = 15.
  EXPECT_DOUBLE_EQ(image.x(), 20.0);
  EXPECT_DOUBLE_EQ(image.y(), 15.0);
  EXPECT_EQ(view.ImageToWindow(20.0, 15.0), QPoint(10, 20));
}

TEST_F(ImageViewTest, PrintsTheWindowPictureOnAPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
  view.resize(300, 200);
  ASSERT_TRUE(view.PrintPage(printer));
  EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("page.pdf"))).size(), 500);

  // The page holds the window's picture, centred and scaled to fit: the photograph's colour
  // (0x336699) fills a 3 : 2 band across a square page, white above and below.
  QImage page(600, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  ASSERT_TRUE(view.PrintPage(page));
  const QRgb photo = 0xFF336699;
  // A 3 : 2 picture on 600 x 600 is about 400 high, covering roughly y = 100 to 500, so rows 20
  // and 580 stay white.
  EXPECT_EQ(page.pixel(300, 300), photo);
  EXPECT_EQ(page.pixel(20, 300), photo);
  EXPECT_EQ(page.pixel(300, 20), 0xFFFFFFFFu);
  EXPECT_EQ(page.pixel(300, 580), 0xFFFFFFFFu);

  view.imageNumber = 0;
  EXPECT_FALSE(view.PrintPage(printer));
}

}  // namespace
}  // namespace korvanel::test

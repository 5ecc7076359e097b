// Dragging one point with the pick tool over an image view that shows 5000 points and 5000 lines
// (a 6000 x 4000 photograph in a 1600 x 1000 window at zoom 1). Per mouse move the view deletes
// and sets the point, works out the rectangle to repaint (the other ends of the point's lines, the
// corners of its polygons) and asks for that rectangle; the press before the drag runs the three
// hit tests. Target: under 2 ms per move. The paint that follows (the window's picture drawn
// afresh, only the rectangle shown) is measured for comparison.
#include <benchmark/benchmark.h>

#ifdef KORVANEL_HAS_VIEWS
#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <random>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "support/qt_benchmark_main.h"
#include "views/editing_tool_set.h"
#include "views/korvanel_view.h"

namespace korvanel {
namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

struct Scene {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  CKorvanelView view;
};

Scene& BigScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    CKorvanelDoc& doc = s->doc;
    doc.images[0] = std::make_unique<RasterImage>(kPhotoWidth, kPhotoHeight);
    doc.imagePaths[0] = "photo.bmp";
    doc.imageCount = 1;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0.0, kPhotoWidth), y(0.0, kPhotoHeight);
    for (int n = 1; n <= MAX_POINT_NUMBER; ++n) doc.SetPoint(1, n, x(random), y(random));
    std::uniform_int_distribution<int> point(1, MAX_POINT_NUMBER);
    for (int n = 0; n < MAX_LINES; ++n) doc.AddLine(point(random), point(random));
    // The dragged point ends five lines and is a corner of two polygons.
    doc.SetPoint(1, 1, 400, 300);
    for (int k = 0; k < 5; ++k) doc.lines[k] = {1, point(random)};
    doc.AddPolygon(1, {1, 2, 3, 4});
    doc.AddPolygon(1, {5, 1, 6, 7});
    doc.undoStack.clear();
    s->view.SetTool(std::make_unique<EditingToolSet>());
    s->view.resize(1600, 1000);
    doc.AddView(&s->view);
    s->view.OnInitialUpdate();
    s->view.show();
    s->view.SetZoom(1.0);
    // The window must be shown (the platform's show events handled) before it paints.
    for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
    return s;
  }();
  return *scene;
}

void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

// Presses on point 1, so the moves that follow drag it.
void StartDrag(Scene& scene) {
  scene.doc.currentTool = kToolPick;
  Send(scene.view.viewport(), QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton,
       Qt::LeftButton);
}

void EndDrag(Scene& scene) {
  Send(scene.view.viewport(), QEvent::MouseButtonRelease, QPoint(400, 300), Qt::LeftButton,
       Qt::NoButton);
  scene.doc.Undo();
  scene.doc.undoStack.clear();
}

void BM_DragMove(benchmark::State& state) {
  Scene& scene = BigScene();
  StartDrag(scene);
  int k = 0;
  for (auto _ : state) {
    const QPoint at(400 + k % 40, 300 + (k / 40) % 30);
    Send(scene.view.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    ++k;
    // The undo records of a long drag are the drag's own; keep the stack from growing unbounded.
    if (scene.doc.undoStack.size() > 200000) {
      state.PauseTiming();
      scene.doc.undoStack.clear();
      state.ResumeTiming();
    }
  }
  EndDrag(scene);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);

// The press's hit tests at the mouse position: nearest point, nearest line, polygon under it.
void BM_PressHitTests(benchmark::State& state) {
  Scene& scene = BigScene();
  const CKorvanelDoc& doc = scene.doc;
  int k = 0;
  for (auto _ : state) {
    const double x = 400 + k % 40, y = 300 + (k / 40) % 30;
    int point = 0, line = 0, polygon = 0;
    double dp = 1e6, dl = 1e6, dg = 1e6;
    doc.FindNearestPoint(1, x, y, point, dp);
    doc.FindNearestLine(1, x, y, line, dl);
    doc.FindPolygonAt(1, x, y, polygon, dg);
    benchmark::DoNotOptimize(point + line + polygon);
    ++k;
  }
}
BENCHMARK(BM_PressHitTests)->Unit(benchmark::kMicrosecond);

// A move and the paint it asks for, done at once instead of at the next turn of the event loop.
void BM_DragMoveAndPaint(benchmark::State& state) {
  Scene& scene = BigScene();
  StartDrag(scene);
  int k = 0;
  for (auto _ : state) {
    const QPoint at(400 + k % 40, 300 + (k / 40) % 30);
    Send(scene.view.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(scene.view.viewport(), QEvent::UpdateRequest);
    scene.view.viewport()->repaint(QRect(at - QPoint(60, 60), QSize(160, 120)));
    ++k;
  }
  EndDrag(scene);
}
BENCHMARK(BM_DragMoveAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  return korvanel::RunQtBenchmarks<QApplication>(argc, argv);
}
#else
// Built without Qt: there is no image view to drag in.
BENCHMARK_MAIN();
#endif

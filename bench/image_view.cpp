// Redrawing an image view: a 6000 x 4000 photograph with 5000 points and 1000 lines in a
// 1600 x 1000 window, at the fit-to-window zoom, at 1.0 and at 4.0. Only the visible part of the
// photograph is scaled, so a frame should cost about the same at every zoom (target: < 16 ms).
#include <benchmark/benchmark.h>

#ifdef KORVANEL_HAS_VIEWS
#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <random>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "views/image_view_geometry.h"
#include "views/image_view_painter.h"

namespace korvanel {
namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int kWindowWidth = 1600, kWindowHeight = 1000;

struct Project {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
};

Project& BigProject() {
  static Project* project = [] {
    auto* p = new Project;
    CKorvanelDoc& doc = p->doc;
    for (int image = 1; image <= 2; ++image) {
      auto raster = std::make_unique<RasterImage>(kPhotoWidth, kPhotoHeight);
      for (int y = 0; y < kPhotoHeight; ++y) {
        std::uint8_t* row = raster->PixelAt(0, y);
        for (int x = 0; x < 3 * kPhotoWidth; ++x) row[x] = static_cast<std::uint8_t>(x ^ y);
      }
      doc.images[image - 1] = std::move(raster);
      doc.imageCount = image;
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0.0, kPhotoWidth), y(0.0, kPhotoHeight);
    std::bernoulli_distribution referenced(0.5);
    for (int n = 1; n <= MAX_POINT_NUMBER; ++n) {
      doc.SetPoint(1, n, x(random), y(random));
      if (referenced(random)) doc.SetPoint(2, n, x(random), y(random));
    }
    std::uniform_int_distribution<int> point(1, MAX_POINT_NUMBER);
    for (int n = 0; n < 1000; ++n) doc.AddLine(point(random), point(random));
    return p;
  }();
  return *project;
}

// state.range(0): 0 = fit, else zoom x 10; the view is scrolled to the middle of the content.
void BM_RedrawImageView(benchmark::State& state) {
  CKorvanelDoc& doc = BigProject().doc;
  const double zoom = state.range(0) == 0
                          ? FitZoom(kWindowWidth, kWindowHeight, kPhotoWidth, kPhotoHeight)
                          : state.range(0) / 10.0;
  const PixelSize content = ContentSize(kPhotoWidth, kPhotoHeight, zoom);
  ImageViewPaintState view;
  view.imageNumber = 1;
  view.zoom = zoom;
  view.scrollX = std::max(0, (content.width - kWindowWidth) / 2);
  view.scrollY = std::max(0, (content.height - kWindowHeight) / 2);
  QImage frame(kWindowWidth, kWindowHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    PaintImageView(doc, view, frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel("zoom " + std::to_string(zoom));
}
BENCHMARK(BM_RedrawImageView)->Arg(0)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
#else
// Built without Qt: there is no image view to measure.
BENCHMARK_MAIN();
#endif

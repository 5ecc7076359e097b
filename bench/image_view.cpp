// Redrawing an image view: a 6000 x 4000 photograph with 5000 points and 1000 lines in a
// 1600 x 1000 window, at the fit-to-window zoom (smoothed), at 1.0 and at 4.0, plain and with the
// residual vectors and line lengths drawn over it. Only the visible part of the photograph is
// scaled, so a frame should cost about the same at every zoom (target: < 16 ms).
#include <benchmark/benchmark.h>

#ifdef KORVANEL_HAS_VIEWS
#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <random>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"
#include "support/qt_benchmark_main.h"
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
    // A camera looking down on world points spread over what it sees; the marks of photograph 1
    // lie within a pixel or two of their projections, as after a calculation.
    CameraRecord& camera = doc.cameras[0];
    camera.alpha = camera.beta = camera.gamma = 0.0;
    camera.X0 = camera.Y0 = 0.0;
    camera.Z0 = 10.0;
    camera.c = 5000.0;
    camera.k1 = camera.k2 = 0.0;
    camera.imageWidth = kPhotoWidth;
    camera.imageHeight = kPhotoHeight;
    const CameraProjection projection = PrepareProjection(camera);
    std::uniform_real_distribution<double> spread(-6.0, 6.0), noise(-1.5, 1.5);
    for (int n = 1; n <= MAX_POINT_NUMBER; ++n) {
      const Point3 world{spread(random), spread(random) * 0.67, 0.0};
      doc.SetWorldPoint(n, world.x, world.y, world.z, 0, 0, 0);
      const PixelPosition at = ProjectPoint(projection, world);
      doc.SetPoint(1, n, at.x + noise(random), at.y + noise(random));
    }
    return p;
  }();
  return *project;
}

// state.range(0): 0 = fit, else zoom x 10; the view is scrolled to the middle of the content.
// state.range(1): 1 = residual vectors and line lengths shown.
void BM_RedrawImageView(benchmark::State& state) {
  CKorvanelDoc& doc = BigProject().doc;
  doc.settings.showResidual = doc.settings.showLineLengths = static_cast<int>(state.range(1));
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
  state.SetLabel("zoom " + std::to_string(zoom) + (state.range(1) ? " with overlays" : ""));
}
BENCHMARK(BM_RedrawImageView)->ArgsProduct({{0, 10, 40}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

int main(int argc, char** argv) {
  return korvanel::RunQtBenchmarks<QGuiApplication>(argc, argv);
}
#else
// Built without Qt: there is no image view to measure.
BENCHMARK_MAIN();
#endif

// The 3D viewer's frame: RenderModel of 2000 polygons (a 50 x 40 grid of faces at depth 5)
// covering a 1200 x 900 window, textured from a 1200 x 900 photograph or flat. A frame is drawn
// for every key step of an interactive rotation, so it should stay under 40 ms textured and
// under 10 ms flat.
#include <benchmark/benchmark.h>

#ifdef KORVANEL_HAS_VIEWS
#include <cstdint>
#include <memory>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"
#include "views/render3d.h"

namespace korvanel {
namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;
constexpr int kColumns = 50;
constexpr int kRows = 40;

// A project whose camera sits where the viewer starts (the origin, looking along +Z, with the
// viewer's focal length), so the grid fills the window and every texel lies in the photograph.
struct Scene {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};

  Scene() {
    auto photo = std::make_unique<RasterImage>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = photo->PixelAt(x, y);
        p[0] = static_cast<std::uint8_t>(x * 7);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      }
    }
    doc.images[0] = std::move(photo);
    doc.imagePaths[0] = "photo.bmp";
    doc.imageCount = 1;
    CameraRecord& camera = doc.cameras[0];
    camera = {0, 0, 0, 0, 0, 0, 1.4 * kHeight, 0, 0, kHeight, kWidth};

    // Slightly larger than the window's view at depth 5 (half-extents 2.38 x 1.79).
    const double halfX = 2.45, halfY = 1.85;
    auto number = [](int i, int j) { return j * (kColumns + 1) + i + 1; };
    for (int j = 0; j <= kRows; ++j) {
      for (int i = 0; i <= kColumns; ++i) {
        const Point3 world{-halfX + 2 * halfX * i / kColumns, -halfY + 2 * halfY * j / kRows, 5.0};
        doc.SetWorldPoint(number(i, j), world.x, world.y, world.z, 0, 0, 0);
        const PixelPosition p = ProjectPoint(camera, world);
        doc.SetPoint(1, number(i, j), p.x, p.y);
      }
    }
    for (int j = 0; j < kRows; ++j) {
      for (int i = 0; i < kColumns; ++i) {
        doc.AddPolygon(1, {number(i, j), number(i + 1, j), number(i + 1, j + 1), number(i, j + 1)});
      }
    }
  }
};

// args: 0 flat, 1 textured nearest, 2 textured bilinear; the turn in degrees about both the
// horizontal and the vertical axis; the threads allowed (0: one per processor, at most 8).
void BM_RenderModel(benchmark::State& state) {
  Scene scene;
  ProjectSettings& settings = scene.doc.settings;
  settings.textureMapping = state.range(0) > 0;
  settings.view3dBilinear = state.range(0) == 2;
  ViewerCamera camera;
  settings.incrementAngle = static_cast<double>(state.range(1));
  ApplyViewerKey(camera, settings, ViewerKey::kRight);
  ApplyViewerKey(camera, settings, ViewerKey::kDown);
  ViewerSurface surface;
  for (auto _ : state) {
    RenderModel(scene.doc, camera, kWidth, kHeight, surface, static_cast<int>(state.range(2)));
    benchmark::DoNotOptimize(surface.pixels.data());
  }
  std::size_t covered = 0;
  for (std::uint32_t pixel : surface.pixels) covered += pixel != kViewerBackground;
  state.counters["covered"] = static_cast<double>(covered) / surface.pixels.size();
}
BENCHMARK(BM_RenderModel)
    ->ArgNames({"texture", "turn", "threads"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({2, 10, 0})
    ->Args({0, 0, 1})
    ->Args({2, 0, 1})
    ->Args({2, 0, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel
#endif

BENCHMARK_MAIN();

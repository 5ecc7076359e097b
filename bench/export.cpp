// The VRML export of a large textured model, and the cost of texture rectification against a
// plain bilinear resample of the same number of texels from the same photograph region.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "export/photo_sampling.h"
#include "export/plane_frame.h"
#include "export/texture_extraction.h"
#include "export/vrml_export.h"
#include "framework/headless_services.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr int kPhotoWidth = 2048;
constexpr int kPhotoHeight = 1536;
constexpr double kFocal = 1200.0;

// A photograph with structure in every channel, so the JPEG encoder does real work.
RasterImage Photograph() {
  RasterImage photo(kPhotoWidth, kPhotoHeight);
  for (int y = 0; y < kPhotoHeight; ++y) {
    for (int x = 0; x < kPhotoWidth; ++x) {
      std::uint8_t* p = photo.PixelAt(x, y);
      p[0] = static_cast<std::uint8_t>(x * 3 + y);
      p[1] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 220 : 40);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  return photo;
}

CameraRecord Camera() {
  CameraRecord camera;
  camera.alpha = 4;
  camera.beta = -3;
  camera.gamma = 1;
  camera.X0 = camera.Y0 = camera.Z0 = 0;
  camera.c = kFocal;
  camera.k1 = camera.k2 = 0;
  camera.imageWidth = kPhotoWidth;
  camera.imageHeight = kPhotoHeight;
  return camera;
}

// 1000 tilted quadrilaterals in a 40 x 25 grid filling the photograph, 512 x 512 textures.
struct Model {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};

  Model() {
    doc.imageCount = 1;
    doc.images[0] = std::make_unique<RasterImage>(Photograph());
    doc.cameras[0] = Camera();
    int point = 1;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 40; ++col) {
        const double x = -3.6 + col * 0.18, y = 2.6 - row * 0.2, z = 5.0 + 0.01 * col;
        const double corners[4][3] = {
            {x, y, z}, {x + 0.16, y, z + 0.02}, {x + 0.16, y - 0.18, z + 0.03}, {x, y - 0.18, z}};
        for (const auto& c : corners) {
          doc.SetWorldPoint(point, c[0], c[1], c[2], 0.0, 0.0, 0.0);
          ++point;
        }
        doc.AddPolygon(1, {point - 4, point - 3, point - 2, point - 1});
      }
    }
    doc.highestPointNumber = point - 1;
  }
};

std::uint64_t FolderBytes(const std::string& folder) {
  std::uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
  return bytes;
}

// Seconds for the whole export (rectifying, encoding and writing 1000 textures and the world);
// bytes/s counts everything written.
void BM_VrmlExport1000TexturedPolygons(benchmark::State& state) {
  Model model;
  std::string folder = (std::filesystem::temp_directory_path() / "korvanel-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::uint64_t written = 0;
  for (auto _ : state) {
    if (ExportVrmlToPath(model.doc, folder + "/model.wrl") != ExportStatus::kDone) {
      state.SkipWithError("export failed");
      break;
    }
    state.PauseTiming();
    written += FolderBytes(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
  state.counters["texels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1000 * 512 * 512, benchmark::Counter::kIsRate);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_VrmlExport1000TexturedPolygons)->Unit(benchmark::kSecond)->Iterations(2);

// One face of the model and the same photograph region for the plain resample.
struct Rectification {
  RasterImage photo = Photograph();
  CameraRecord camera = Camera();
  std::array<Point3, 4> corners{Point3{-0.5, 0.4, 5.0}, Point3{0.5, 0.4, 5.2},
                                Point3{0.5, -0.5, 5.3}, Point3{-0.5, -0.5, 5.1}};
  PlaneFrame frame = ComputePlaneFrame(corners, FitPlane(corners));
  RasterImage texture = CreateTextureRaster({512, 512});

  // The photograph rectangle the face covers, for the resample.
  double left = 0, top = 0, right = 0, bottom = 0;

  Rectification() {
    const CameraProjection projection = PrepareProjection(camera);
    const PixelPosition topLeft = ProjectPoint(projection, corners[0]);
    const PixelPosition bottomRight = ProjectPoint(projection, corners[2]);
    left = topLeft.x, top = topLeft.y, right = bottomRight.x, bottom = bottomRight.y;
  }

  void Rectify() { ExtractPlanarTexture(texture, frame, photo, camera); }

  // The same texels by an axis-aligned bilinear resample: no plane, no projection.
  void Resample() {
    const int tw = texture.width(), th = texture.height();
    const double stepX = (right - left) / tw, stepY = (bottom - top) / th;
    for (int b = 0; b < th; ++b) {
      const double row = top + stepY * b;
      std::uint8_t* texel = texture.PixelAt(0, b);
      for (int a = 0; a < tw; ++a, texel += 3) {
        SampleBilinear(photo, left + stepX * a, row, texel);
      }
    }
  }
};

void BM_PlanarTextureRectification(benchmark::State& state) {
  Rectification r;
  for (auto _ : state) {
    r.Rectify();
    benchmark::DoNotOptimize(r.texture.bits());
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_PlanarTextureRectification)->Unit(benchmark::kMillisecond);

void BM_PlainBilinearResample(benchmark::State& state) {
  Rectification r;
  for (auto _ : state) {
    r.Resample();
    benchmark::DoNotOptimize(r.texture.bits());
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_PlainBilinearResample)->Unit(benchmark::kMillisecond);

// Both loops timed alternately in one run; "ratio" is rectification / resample (target <= 2).
void BM_RectificationCostRatio(benchmark::State& state) {
  Rectification r;
  using Clock = std::chrono::steady_clock;
  Clock::duration rectify{}, resample{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    r.Rectify();
    benchmark::DoNotOptimize(r.texture.bits());
    const auto t1 = Clock::now();
    r.Resample();
    benchmark::DoNotOptimize(r.texture.bits());
    const auto t2 = Clock::now();
    rectify += t1 - t0;
    resample += t2 - t1;
  }
  state.counters["ratio"] =
      std::chrono::duration<double>(rectify) / std::chrono::duration<double>(resample);
}
BENCHMARK(BM_RectificationCostRatio)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

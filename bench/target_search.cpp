// The search of one 24-megapixel photograph (6000 x 4000) for coded targets: 30 markers of 40 to
// 80 px, tilted up to 45 degrees, blurred and noised, on a background with some structure.
// Target: at most 1 s on one core. "OneCore" keeps OpenCV to the calling thread; "AllCores" lets
// it use its own threads. "Photograph" includes the conversion of the colour photograph to grey.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "image/raster_image.h"
#include "support/marker_scene.h"
#include "vision/target_finder.h"

namespace korvanel {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const test::MarkerPicture& Picture() {
  static const test::MarkerPicture picture = [] {
    std::vector<test::MarkerPose> poses;
    for (int k = 0; k < 30; ++k) {
      poses.push_back({.id = k,
                       .centreX = 500.0 + 1000.0 * (k % 6) + 17.0 * (k / 6),
                       .centreY = 450.0 + 780.0 * (k / 6),
                       .sidePx = 40.0 + 40.0 * (k % 7) / 6.0,
                       .tiltDegrees = 45.0 * (k % 4) / 3.0,
                       .tiltAxisDegrees = 29.0 * k,
                       .spinDegrees = 41.0 * k});
    }
    return test::RenderMarkers(
        DefaultTargetDictionary(), poses, kWidth, kHeight,
        test::SceneLook{.blurSigma = 0.7, .noiseSigma = 3.0, .seed = 3, .supersample = 1});
  }();
  return picture;
}

void Search(benchmark::State& state, int threads, bool photograph) {
  const test::MarkerPicture& picture = Picture();
  RasterImage colour(photograph ? kWidth : 1, photograph ? kHeight : 1);
  if (photograph) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* bgr = colour.PixelAt(x, y);
        bgr[0] = bgr[1] = bgr[2] = picture.grey.at<std::uint8_t>(y, x);
      }
    }
  }
  const int before = cv::getNumThreads();
  cv::setNumThreads(threads);
  const TargetSearch search;
  std::size_t found = 0;
  for (auto _ : state) {
    const TargetFindings findings =
        photograph ? FindTargets(colour, search)
                   : FindTargets(GreyPicture{picture.grey.data, kWidth, kHeight,
                                             static_cast<std::ptrdiff_t>(picture.grey.step)},
                                 search);
    found = findings.targets.size();
    benchmark::DoNotOptimize(found);
  }
  cv::setNumThreads(before);
  state.counters["targets"] = static_cast<double>(found);
}

void BM_TargetSearch_OneCore(benchmark::State& state) {
  Search(state, 1, false);
}
void BM_TargetSearch_AllCores(benchmark::State& state) {
  Search(state, -1, false);
}
void BM_TargetSearch_Photograph_OneCore(benchmark::State& state) {
  Search(state, 1, true);
}

BENCHMARK(BM_TargetSearch_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TargetSearch_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TargetSearch_Photograph_OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

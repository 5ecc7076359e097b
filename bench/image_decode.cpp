// Photograph loading speed against the reference tools, measured in the same run:
//   a 6000 x 4000 JPEG (quality 90) into a RasterImage vs djpeg decoding it to /dev/null
//     (target: at most 1.2 x djpeg);
//   a 6000 x 4000 24-bit BMP into a RasterImage vs a plain fread of the file (target: at most 2 x).
// "Reused" loads into a raster that already has the size (reloading a photograph); "Fresh" starts
// from the 10 x 10 raster a new photograph gets, so it includes the new pixel memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/replacing_file.h"
#include "image/raster_image.h"

// Builds one synthetic picture, stores it as a JPEG and a BMP in the temporary folder, and times
// repeated loads of those two files. The benchmarks get their paths from TestFiles, so the first
// to run pays for making the files, before its timed loop starts. The raster loads and the two
// baselines, a spawned djpeg and a plain fread, therefore work on the same bytes.
extern char** environ;

namespace korvanel {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Files {
  std::string jpeg;
  std::string bmp;
};

// A smooth gradient with noise, like a photograph's mix of flat areas and texture.
RasterImage MakePicture() {
  RasterImage raster(kWidth, kHeight);
  // The fixed seed gives the same picture on every run. It must not be zero, because the xorshift
  // steps below would then yield only zeros.
  std::uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = raster.PixelAt(0, y);
    for (int x = 0; x < kWidth; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // The low four bits give -8 to 7. One value serves all three channels, so the noise changes
      // brightness more than colour.
      const int noise = static_cast<int>(state & 15) - 8;
      auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // Multiplying before dividing keeps the integer gradient: x = 3000 gives 100 + 30 = 130
      // before noise, whereas x / kWidth alone would be 0.
      row[3 * x] = clamp(x * 200 / kWidth + 30 + noise);
      row[3 * x + 1] = clamp(y * 200 / kHeight + 20 + noise);
      row[3 * x + 2] = clamp((x + y) * 120 / (kWidth + kHeight) + 60 + noise);
    }
  }
  return raster;
}

// Writes the pixel memory unchanged after the header, so it relies on the raster's stride being
// the padded row length a BMP expects.
void WriteBmp(const RasterImage& raster, const std::string& path) {
  const std::uint32_t pixels = static_cast<std::uint32_t>(raster.stride()) * raster.height();
  std::uint8_t header[54] = {'B', 'M'};
  // Stores the low byte first whatever the machine's byte order, and copes with unaligned offsets
  // such as 2 and 10: 54 becomes 54, 0, 0, 0.
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + pixels);
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(raster.width()));
  put32(22, static_cast<std::uint32_t>(raster.height()));
  header[26] = 1;
  header[28] = 24;
  put32(34, pixels);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(header, 1, sizeof header, file);
  std::fwrite(raster.bits(), 1, pixels, file);
  std::fclose(file);
}

const Files& TestFiles() {
  static Files files;
  static std::once_flag once;
  std::call_once(once, [] {
    // The process id keeps benchmark runs going on at the same time from sharing files.
    const std::string base =
        (std::filesystem::temp_directory_path() / ("korvanel_bench_" + std::to_string(getpid())))
            .string();
    files.jpeg = base + ".jpg";
    files.bmp = base + ".bmp";
    const RasterImage picture = MakePicture();
    ReplacingFile jpeg(files.jpeg);
    if (jpeg.Open() && picture.SaveJpeg(jpeg, 90)) jpeg.Commit();
    WriteBmp(picture, files.bmp);
    // Registered after files is constructed, so it runs before the strings it reads are destroyed.
    std::atexit([] {
      std::remove(files.jpeg.c_str());
      std::remove(files.bmp.c_str());
    });
  });
  return files;
}

void LoadReused(benchmark::State& state, const std::string& path) {
  RasterImage raster(kWidth, kHeight);
  for (auto _ : state) {
    if (!raster.LoadFromPath(path)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(raster.bits());
  }
}

void LoadFresh(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // Made inside the loop, so freeing the pixel memory at the end of each pass is timed too.
    RasterImage raster(10, 10);
    if (!raster.LoadFromPath(path)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(raster.bits());
  }
}

void BM_JpegIntoRasterReused(benchmark::State& state) {
  LoadReused(state, TestFiles().jpeg);
}
void BM_JpegIntoRasterFresh(benchmark::State& state) {
  LoadFresh(state, TestFiles().jpeg);
}
void BM_BmpIntoRasterReused(benchmark::State& state) {
  LoadReused(state, TestFiles().bmp);
}
void BM_BmpIntoRasterFresh(benchmark::State& state) {
  LoadFresh(state, TestFiles().bmp);
}

void BM_Djpeg(benchmark::State& state) {
  const std::string path = TestFiles().jpeg;
  std::vector<std::string> args = {"djpeg", "-outfile", "/dev/null", path};
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged while argv is in use.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t child;
    if (posix_spawn(&child, "/usr/bin/djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot run /usr/bin/djpeg");
      break;
    }
    int status = 0;
    // Waiting puts the child's whole run inside the iteration and reaps it.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("djpeg failed");
  }
}

void BM_FreadBmp(benchmark::State& state) {
  const std::string path = TestFiles().bmp;
  // Allocated and zero-filled before the loop, so only opening, reading and closing are timed.
  std::vector<std::uint8_t> buffer(std::filesystem::file_size(path));
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
      state.SkipWithError("read failed");
    }
    if (file != nullptr) std::fclose(file);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// Wall-clock time is needed because djpeg's work happens in a child process, outside this thread's
// CPU time; the others use it to stay comparable.
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegIntoRasterReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegIntoRasterFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreadBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpIntoRasterReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpIntoRasterFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

// Reading and writing a project file at full capacity: 100 photographs with 5000 image points
// each, 5000 lines, 5000 polygons, 5000 world points and 100 cameras (about 32 MB of text).
// Photographs are not loaded; their decoding has its own benchmark. Throughput is reported as
// bytes of project text per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"
#include "model/project_file.h"

namespace korvanel {
namespace {

// Fills the document through its own editing calls up to the MAX_ limits. The generator's seed is
// fixed, so the three benchmarks work on the same project within one build.
std::unique_ptr<CKorvanelDoc> FullProject(HeadlessServices& services) {
  auto doc = std::make_unique<CKorvanelDoc>(services.Get());
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> pixel(0.0, 4000.0), unit(-1.0, 1.0);
  std::uniform_int_distribution<int> point(1, MAX_POINT_NUMBER);
  doc->imageCount = MAX_IMAGES;
  for (int i = 1; i <= MAX_IMAGES; ++i) {
    // Photograph numbers run from 1 while the arrays start at 0, hence i - 1 here and plain i in
    // SetPoint. The path is only text to be written: photograph 1 becomes IMG_4001.JPG.
    doc->imagePaths[i - 1] = "/home/ann/survey/photos/IMG_" + std::to_string(4000 + i) + ".JPG";
    doc->focalLengthsMm[i - 1] = 35.0 + 0.1 * i;
    for (int p = 1; p <= MAX_POINT_NUMBER; ++p) doc->SetPoint(i, p, pixel(random), pixel(random));
    for (int k = 0; k < 9; ++k) {
      doc->cameras[i - 1].Value(k) = 100.0 * unit(random);
      doc->cameraSigmas[i - 1].Value(k) = 0.01 * unit(random);
    }
    doc->cameras[i - 1].imageWidth = 4000;
    doc->cameras[i - 1].imageHeight = 3000;
  }
  for (int n = 0; n < MAX_LINES; ++n) doc->AddLine(point(random), point(random));
  // Deals the polygons out to the photographs in turn: n = 0 goes to photograph 1, n = 99 to 100
  // and n = 100 to 1 again, which gives 50 each at 5000 polygons.
  for (int n = 0; n < MAX_POLYGONS; ++n) {
    doc->AddPolygon(1 + n % MAX_IMAGES,
                    {point(random), point(random), point(random), point(random)});
  }
  for (int p = 1; p <= MAX_POINT_NUMBER; ++p) {
    doc->SetWorldPoint(p, unit(random), unit(random), unit(random), 1e-4 * unit(random),
                       1e-4 * unit(random), 1e-4 * unit(random));
  }
  doc->scaleLine = 1;
  doc->scaleLength = 1000.0;
  // Comes last, after every edit that could have left an undo step.
  doc->ClearUndo();
  return doc;
}

// Each benchmark passes its own name, so none overwrites another's file.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_WriteProjectRecords(benchmark::State& state) {
  // Declared before the document built on it, and so destroyed after it.
  HeadlessServices services;
  const auto doc = FullProject(services);
  const std::string path = TempPath("korvanel-bench-write.kpf");
  long bytes = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || !WriteProjectRecords(*doc, file)) state.SkipWithError("write failed");
    // Mode "wb" empties the file on every pass, so the position after the last record is the
    // file's size; it has to be taken before the close.
    bytes = std::ftell(file);
    std::fclose(file);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteProjectRecords)->Unit(benchmark::kMillisecond);

// Save as the user does it: a temporary file, flushed to disk, renamed over the old project.
void BM_SaveDocument(benchmark::State& state) {
  HeadlessServices services;
  const auto doc = FullProject(services);
  const std::string path = TempPath("korvanel-bench-save.kpf");
  for (auto _ : state) {
    if (!doc->OnSaveDocument(path)) state.SkipWithError("save failed");
  }
  // The size is read from the saved file, so this must precede the remove.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

// Open without photographs: the file read into a freshly constructed document.
void BM_ReadProjectRecords(benchmark::State& state) {
  HeadlessServices services;
  const std::string path = TempPath("korvanel-bench-read.kpf");
  {
    // The inner scope frees the full document before the timed loop starts.
    const auto doc = FullProject(services);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    WriteProjectRecords(*doc, file);
    std::fclose(file);
  }
  const auto bytes = static_cast<long>(std::filesystem::file_size(path));
  for (auto _ : state) {
    // Construction stays off the clock, and a new document each time means no read meets records
    // left by the one before.
    state.PauseTiming();
    auto doc = std::make_unique<CKorvanelDoc>(services.Get());
    state.ResumeTiming();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || !ReadProjectRecords(*doc, file)) state.SkipWithError("read failed");
    std::fclose(file);
    if (doc->GetImageCount() != MAX_IMAGES) state.SkipWithError("read the wrong project");
    benchmark::DoNotOptimize(doc->marks.Row(1).data());
    state.PauseTiming();
    // Destroyed here by hand because at the end of the loop body it would be freed with the clock
    // running.
    doc.reset();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadProjectRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanel

BENCHMARK_MAIN();

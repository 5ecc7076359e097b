// Fuzzes the project-file reader through Open, photographs included. The input is the project
// file; beside it lie a small photograph "a.bmp", one of another size "big.bmp" and a file that
// is no picture "bad.bmp", so BITMAP records that name them by any path (the loader also looks
// beside the project) reach every branch of the loader. A project that opens is then written,
// read and written again, which must give the same text.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/bmp_file.h"
#include "../support/temp_dir.h"
#include "framework/headless_services.h"
#include "model/image_view_base.h"
#include "model/korvanel_doc.h"
#include "model/project_file.h"
#include "model/projects.h"

namespace {

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) __builtin_trap();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void WriteBmp(const std::string& path, int width, int height) {
  const std::vector<std::uint8_t> bytes = korvanel::test::BmpBytes(width, height, 0x40);
  WriteFile(path, bytes.data(), bytes.size());
}

struct Folder {
  Folder() {
    if (!dir.made()) __builtin_trap();
    WriteBmp(dir.File("a.bmp"), 8, 6);
    WriteBmp(dir.File("big.bmp"), 16, 12);
    WriteFile(dir.File("bad.bmp"), "BM no picture", 13);
  }
  korvanel::test::TempDir dir{"korvanel-fuzz"};
};

std::string Text(const korvanel::CKorvanelDoc& doc) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  if (file == nullptr || !korvanel::WriteProjectRecords(doc, file)) __builtin_trap();
  std::fclose(file);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string Reread(korvanel::HeadlessServices& services, const std::string& text) {
  korvanel::CKorvanelDoc doc(services.Get());
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (file == nullptr || !korvanel::ReadProjectRecords(doc, file)) __builtin_trap();
  std::fclose(file);
  return Text(doc);
}

// World points are written up to the highest point number, which may lie above every point still
// marked (marks of removed or empty slots are gone); read back, such world points are not written
// again. Otherwise the text read back is written unchanged.
bool HighestPointIsMarked(const korvanel::CKorvanelDoc& doc) {
  for (int i = 1; i <= doc.imageCount; ++i) {
    if (doc.IsPointSet(i, doc.highestPointNumber)) return true;
  }
  return doc.highestPointNumber == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  const std::string project = folder.dir.File("input.kpf");
  WriteFile(project, data, size);

  korvanel::HeadlessServices services;
  services.windows.SetFactory(korvanel::MakeHeadlessView);
  korvanel::Projects projects(services.Get());
  korvanel::CKorvanelDoc* doc = projects.OpenProject(project, korvanel::Projects::Access::kRead);
  if (doc) {
    // Every photograph that stayed has its raster and one image window.
    for (int i = 0; i < doc->imageCount; ++i) {
      if (!doc->images[i]) __builtin_trap();
    }
    const int windows = static_cast<int>(services.windows.views().size());
    if (windows > std::max(1, doc->imageCount)) __builtin_trap();
    if (HighestPointIsMarked(*doc)) {
      const std::string text = Text(*doc);
      if (Reread(services, text) != text) __builtin_trap();
    }
    projects.CloseProject(*doc);
  }
  return 0;
}

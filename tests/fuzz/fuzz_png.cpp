// Fuzzes the PNG reader through the raster's load path on an in-memory file. Decoding is run only
// up to 16 MiB of pixel memory: a few kilobytes of compressed rows can stand for far more.
#include "raster_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvanel::fuzz::FuzzRasterLoad(
      data, size, std::uint64_t{1} << 24,
      [](korvanel::ImageFileCodec& codec, std::FILE* file) { return codec.ProbePng(file); });
}

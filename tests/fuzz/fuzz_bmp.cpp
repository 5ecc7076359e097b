// Fuzzes the BMP reader through the raster's load path on an in-memory file.
#include "raster_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvanel::fuzz::FuzzRasterLoad(
      data, size, std::uint64_t{1} << 26,
      [](korvanel::ImageFileCodec& codec, std::FILE* file) { return codec.ProbeBmp(file); });
}

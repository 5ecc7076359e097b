// Fuzzes the TIFF reader through the raster's load path on an in-memory file. Decoding is run only
// up to 4 MiB of pixel memory, since the layouts read through libtiff's RGBA interface take a
// second, 32-bit buffer of the whole picture and compressed strips can stand for far more.
#include "raster_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvanel::fuzz::FuzzRasterLoad(
      data, size, std::uint64_t{1} << 22,
      [](korvanel::ImageFileCodec& codec, std::FILE* file) { return codec.ProbeTiff(file); });
}

// Fuzzes the JPEG reader through the raster's load path on an in-memory file. Decoding is run only
// up to 4 MiB of pixel memory (about 1.4 million pixels), since libjpeg works through the whole
// declared picture even when the file holds no data for it.
#include "raster_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvanel::fuzz::FuzzRasterLoad(
      data, size, std::uint64_t{1} << 22,
      [](korvanel::ImageFileCodec& codec, std::FILE* file) { return codec.ProbeJpeg(file); });
}

// Fuzzes the BMP reader through the raster's load path on an in-memory file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "image/image_file_codec.h"
#include "image/raster_image.h"
#include "image/raster_layout.h"

namespace {

// Declared sizes up to the 1 GiB limit are legal and the probe refuses the rest; a full load is
// run only up to this much pixel memory so that each input stays fast and within the RSS limit.
constexpr std::uint64_t kLoadLimitBytes = std::uint64_t{1} << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen needs a buffer; the empty file is a unit test
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  korvanel::ImageFileCodec probe;
  const bool probed = probe.ProbeBmp(file);
  if (probed && probe.failed) __builtin_trap();  // a true probe always clears the flag
  if (!probed ||
      korvanel::RasterStride(probe.width) * std::uint64_t(probe.height) <= kLoadLimitBytes) {
    try {
      korvanel::RasterImage raster(10, 10);
      raster.LoadFromFile(file);
    } catch (const std::bad_alloc&) {
    }
  }
  std::fclose(file);
  return 0;
}

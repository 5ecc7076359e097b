// The shared body of the photograph readers' fuzz targets: probe the input as an in-memory file,
// then run the raster's whole load path on it when the declared picture is small enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "image/image_file_codec.h"
#include "image/raster_image.h"
#include "image/raster_layout.h"

namespace korvanel::fuzz {

// probe(codec, file) is ProbeBmp, ProbeJpeg, ProbePng or ProbeTiff. Declared sizes up to the 1 GiB
// limit are legal and the probe refuses the rest; the full load runs only up to loadLimitBytes of
// pixel memory so that each input stays fast and within the fuzzer's RSS limit.
template <class Probe>
int FuzzRasterLoad(const std::uint8_t* data, std::size_t size, std::uint64_t loadLimitBytes,
                   Probe&& probe) {
  if (size == 0) return 0;  // fmemopen needs a buffer; the empty file is a unit test
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  ImageFileCodec codec;
  const bool probed = probe(codec, file);
  if (probed && codec.failed) __builtin_trap();  // a true probe always clears the flag
  if (!probed || RasterStride(codec.width) * std::uint64_t(codec.height) <= loadLimitBytes) {
    try {
      RasterImage raster(10, 10);
      raster.LoadFromFile(file);
    } catch (const std::bad_alloc&) {
    }
  }
  std::fclose(file);
  return 0;
}

}  // namespace korvanel::fuzz

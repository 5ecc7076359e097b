// Fuzzes the EXIF focal length reader on a whole JPEG file's bytes: the segment walk and libexif's
// parse of what it finds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/exif_focal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = korvanel::ReadExifFocalLength(std::span<const std::uint8_t>(data, size), 640);
  if (value && !(std::isfinite(value->millimetres) && value->millimetres > 0.0)) __builtin_trap();
  return 0;
}

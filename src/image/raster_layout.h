// Memory layout shared by the raster and the codecs: 24-bit blue-green-red pixels, rows bottom-up,
// each row padded to a multiple of 4 bytes. Sizes are computed in 64 bits so that no header field
// can overflow them, and pictures above kMaxRasterBytes are refused before anything is allocated
// (Linux overcommits, so a huge allocation would "succeed" and kill the process later). The limit
// holds for a picture's raster together with what its decoder holds while it reads (the
// coefficients of a progressive JPEG, libpng's rows, libtiff's whole-picture buffer).
#pragma once

#include <cstdint>

namespace korvanel {

// 1 GiB: about 18 900 x 18 900 pixels, far beyond any photograph the modeller works with.
inline constexpr std::uint64_t kMaxRasterBytes = std::uint64_t{1} << 30;

// What all the photographs of one project may take together (raster_budget.h): four pictures of
// the largest size, or 100 photographs of 14 megapixels (a project holds at most 100), while a
// project that names one huge file in every slot is refused long before it fills the machine.
inline constexpr std::uint64_t kMaxProjectRasterBytes = 4 * kMaxRasterBytes;

// Bytes per raster row: 3 * width rounded up to a multiple of 4.
inline constexpr std::uint64_t RasterStride(std::int64_t width) {
  return (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
}

// Bytes of a raster's pixel memory; the size must be one RasterSizeAllowed takes.
inline constexpr std::uint64_t RasterBytes(std::int64_t width, std::int64_t height) {
  return RasterStride(width) * static_cast<std::uint64_t>(height);
}

// Whether a raster of this size may be allocated. Zero sizes are allowed (an empty raster).
inline constexpr bool RasterSizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
  return RasterBytes(width, height) <= kMaxRasterBytes;
}

// Whether a picture may be decoded: its raster and the decoder's working memory (bytes held
// besides the raster while it reads) within kMaxRasterBytes together.
inline constexpr bool DecodingAllowed(std::int64_t width, std::int64_t height,
                                      std::uint64_t workingBytes) {
  return RasterSizeAllowed(width, height) &&
         workingBytes <= kMaxRasterBytes - RasterBytes(width, height);
}

}  // namespace korvanel

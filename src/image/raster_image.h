// A picture in memory: a photograph of the project, a texture being extracted or exported, or the
// 3D viewer's drawing surface.
//
// Pixels are 24-bit blue, green, red; rows are bottom-up (the first row in memory is the lowest
// row of the picture) and padded to a multiple of 4 bytes. Pixel (x, y), y counted from the top,
// starts at byte (height - 1 - y) * stride + 3 * x. Views convert to their own format when they
// draw. Photographs are created at 10 x 10 and take their real size when loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/raster_budget.h"

namespace korvanel {

class ReplacingFile;

// Pixel memory comes from calloc, or for large pictures from a mapping of its own (mappedBytes >
// 0).
struct RasterMemoryRelease {
  std::size_t mappedBytes = 0;
  void operator()(std::uint8_t* memory) const;
};

class RasterImage {
 public:
  // Throws std::bad_alloc when the memory cannot be had, the size is negative or above the
  // raster limit (raster_layout.h), or it does not fit what is left of `budget`, when one is
  // given (the raster then draws every size it takes from it). New pixels are black.
  RasterImage(int width, int height, RasterBudget* budget = nullptr);
  ~RasterImage();

  // A moved-from raster is empty (0 x 0) and draws from no budget.
  RasterImage(RasterImage&& other) noexcept;
  RasterImage& operator=(RasterImage&& other) noexcept;
  RasterImage(const RasterImage&) = delete;
  RasterImage& operator=(const RasterImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }  // bytes per row
  std::uint8_t* bits() { return bits_.get(); }
  const std::uint8_t* bits() const { return bits_.get(); }

  // The blue, green, red bytes of pixel (x, y), y counted from the top row. No range check.
  std::uint8_t* PixelAt(int x, int y) {
    return bits_.get() + static_cast<std::size_t>(height_ - 1 - y) * stride_ + 3 * x;
  }
  const std::uint8_t* PixelAt(int x, int y) const {
    return bits_.get() + static_cast<std::size_t>(height_ - 1 - y) * stride_ + 3 * x;
  }

  // New black pixel memory of the new size; the old pixels are not kept. Throws std::bad_alloc
  // like the constructor, leaving the raster unchanged.
  void Resize(int width, int height);

  // Tries BMP, JPEG, PNG and TIFF, each recognised by the file's first bytes (the name plays no
  // part); true when one of them read the picture. The file may be positioned anywhere and stays
  // open. A failed attempt may already have resized the raster, whose pixels are then undefined.
  // Throws std::bad_alloc when the picture's memory cannot be had; a raster with a budget also
  // when the picture's raster and its decoder's working memory do not fit what is left of it,
  // before either is allocated. `reason`, when given, gets why a file is refused, for the user:
  // the reader's ("32-bit floating-point TIFF is not supported"), or "not a picture file" when no
  // reader knows its first bytes.
  bool LoadFromFile(std::FILE* file, std::string* reason = nullptr);
  // False when the path is not a regular file that can be opened for reading (`reason` then says
  // why: the system's reason, or what stands there instead, "a folder").
  bool LoadFromPath(const std::string& path, std::string* reason = nullptr);

  // Writes a colour JPEG (quality 0 .. 100) at the file's current position; false when libjpeg
  // reports an error, a failed write among them.
  bool SaveJpeg(std::FILE* file, int quality) const;
  // The same into a file being replaced (replacing_file.h), after what was written to it before;
  // a failure is told to the file, which then replaces nothing.
  bool SaveJpeg(ReplacingFile& out, int quality) const;
  // The same JPEG bytes into `out` (replacing its content), for files that embed their images;
  // false, with `out` empty, when libjpeg reports an error or the stream runs out of memory.
  bool EncodeJpeg(std::vector<std::uint8_t>& out, int quality) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::unique_ptr<std::uint8_t[], RasterMemoryRelease> bits_;
  RasterBudget* budget_ = nullptr;
  std::uint64_t charged_ = 0;  // bytes taken from budget_ for bits_
};

// What LoadFromFile would take for the picture in `file`, from the header of the first reader
// that takes it; nullopt when none does. The file stays open.
std::optional<PictureMemory> ProbePictureMemory(std::FILE* file);
// The same for a path; nullopt also when it is not a regular file that can be opened for reading.
std::optional<PictureMemory> ProbePictureMemory(const std::string& path);

}  // namespace korvanel

// Small picture files built in memory for the image tests, and FILE* wrappers around them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/replacing_file.h"
#include "image/raster_image.h"

namespace korvanel::testing {

// An anonymous temporary file holding the bytes, positioned at its end (the readers rewind).
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : file_(std::tmpfile()) {
    if (file_ != nullptr && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (file_ != nullptr) std::fflush(file_);
  }
  ~MemoryFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

inline void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = value & 0xFF;
  out[at + 1] = (value >> 8) & 0xFF;
}

inline void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = (value >> (8 * i)) & 0xFF;
}

// Offsets of BMP header fields in the file.
inline constexpr std::size_t kBmpPixelOffset = 10;
inline constexpr std::size_t kBmpInfoSize = 14;
inline constexpr std::size_t kBmpWidth = 18;
inline constexpr std::size_t kBmpHeight = 22;
inline constexpr std::size_t kBmpBitsPerPixel = 28;
inline constexpr std::size_t kBmpCompression = 30;
inline constexpr std::size_t kBmpColourCount = 46;

// An uncompressed bottom-up BMP. Rows are given bottom-up and unpadded; Bytes() pads them.
struct BmpFile {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  std::vector<std::uint8_t> tableBgr;  // 3 bytes per colour-table entry
  std::uint32_t colourCount = 0;       // the header's field (0: 2 ^ bitsPerPixel)
  std::vector<std::vector<std::uint8_t>> rows;
  std::uint32_t infoSize = 40;
  std::size_t gapBeforeRows = 0;
  std::size_t trailingBytes = 0;
  std::optional<std::uint32_t> pixelOffset;  // default: where the rows really start

  std::size_t RowBytes() const { return (std::size_t(width) * bitsPerPixel + 31) / 32 * 4; }

  std::vector<std::uint8_t> Bytes() const {
    const std::size_t tableStart = 14 + infoSize;
    const std::size_t rowsStart = tableStart + tableBgr.size() / 3 * 4 + gapBeforeRows;
    std::vector<std::uint8_t> out(rowsStart + RowBytes() * rows.size() + trailingBytes, 0xEE);
    std::memset(out.data(), 0, tableStart);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, kBmpPixelOffset, pixelOffset.value_or(static_cast<std::uint32_t>(rowsStart)));
    Put32(out, kBmpInfoSize, infoSize);
    Put32(out, kBmpWidth, static_cast<std::uint32_t>(width));
    Put32(out, kBmpHeight, static_cast<std::uint32_t>(height));
    Put16(out, 26, 1);
    Put16(out, kBmpBitsPerPixel, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 38, 2835);
    Put32(out, 42, 2835);
    Put32(out, kBmpColourCount, colourCount);
    for (std::size_t i = 0; i < tableBgr.size() / 3; ++i) {
      std::memcpy(&out[tableStart + 4 * i], &tableBgr[3 * i], 3);
      out[tableStart + 4 * i + 3] = 0;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::uint8_t* row = &out[rowsStart + r * RowBytes()];
      std::memset(row, 0, RowBytes());
      std::memcpy(row, rows[r].data(), std::min(rows[r].size(), RowBytes()));
    }
    return out;
  }
};

// A 24-bit BMP whose pixel (x, y from the top) is (x, y, x + y) as blue, green, red (mod 256).
inline BmpFile GradientBmp(int width, int height) {
  BmpFile bmp;
  bmp.width = width;
  bmp.height = height;
  for (int r = 0; r < height; ++r) {
    const int y = height - 1 - r;
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) {
      row.push_back(static_cast<std::uint8_t>(x));
      row.push_back(static_cast<std::uint8_t>(y));
      row.push_back(static_cast<std::uint8_t>(x + y));
    }
    bmp.rows.push_back(row);
  }
  return bmp;
}

// A file name in the test's temporary folder, removed afterwards.
class TempPath {
 public:
  explicit TempPath(const std::string& name)
      : path_(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
              "/korvanel_image_test_" + std::to_string(::getpid()) + "_" + name) {}
  ~TempPath() { std::remove(path_.c_str()); }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// A JPEG file of the raster, written the one way the program writes a file.
inline bool SaveJpegFile(const RasterImage& raster, const std::string& path, int quality) {
  ReplacingFile out(path);
  return out.Open() && raster.SaveJpeg(out, quality) && out.Commit();
}

}  // namespace korvanel::testing

// Uncompressed 24-bit bottom-up BMP files for tests: photographs written to disk so that the
// readers under test load them as a user's would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace korvanel::test {

// pixel(x, y, bgr) fills the three bytes of pixel (x, y), y counted from the top.
using BmpPixel = std::function<void(int x, int y, std::uint8_t* bgr)>;

inline std::vector<std::uint8_t> BmpBytes(int width, int height, const BmpPixel& pixel) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<std::uint8_t> bytes(54 + std::size_t{stride} * height, 0);
  auto put = [&](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = (value >> (8 * i)) & 0xFF;
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, static_cast<std::uint32_t>(bytes.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, static_cast<std::uint32_t>(stride * height), 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixel(x, y, &bytes[54 + std::size_t{stride} * (height - 1 - y) + 3 * std::size_t(x)]);
    }
  }
  return bytes;
}

// One grey shade, padding included.
inline std::vector<std::uint8_t> BmpBytes(int width, int height, std::uint8_t shade) {
  std::vector<std::uint8_t> bytes = BmpBytes(width, height, [](int, int, std::uint8_t*) {});
  std::fill(bytes.begin() + 54, bytes.end(), shade);
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline void WriteBmp(const std::string& path, int width, int height, std::uint8_t shade) {
  WriteBytes(path, BmpBytes(width, height, shade));
}

}  // namespace korvanel::test

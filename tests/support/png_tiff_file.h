// PNG and TIFF files built in memory for tests, byte by byte, so that headers can be made to say
// anything (absurd sizes, layouts the readers refuse) without an outside program: a PNG from its
// header fields and raw rows, and an uncompressed single-strip little-endian greyscale TIFF.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvanel::test {

inline void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

// A chunk with its length and a correct CRC.
inline void AppendPngChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                           const std::vector<std::uint8_t>& data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

struct PngFile {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t depth = 8;
  std::uint8_t colourType = 2;        // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  std::vector<std::uint8_t> palette;  // PLTE's content, 3 bytes an entry
  // The rows as the IDAT chunk's zlib stream holds them: a filter byte, then the row's bytes.
  std::vector<std::uint8_t> rows;
  // Used as the IDAT chunk's content instead of compressing `rows`.
  std::optional<std::vector<std::uint8_t>> idat;

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    header.insert(header.end(), {depth, colourType, 0, 0, 0});
    AppendPngChunk(out, "IHDR", header);
    if (!palette.empty()) AppendPngChunk(out, "PLTE", palette);
    std::vector<std::uint8_t> data;
    if (idat) {
      data = *idat;
    } else {
      uLongf size = compressBound(static_cast<uLong>(rows.size()));
      data.resize(size);
      compress(data.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
      data.resize(size);
    }
    AppendPngChunk(out, "IDAT", data);
    AppendPngChunk(out, "IEND", {});
    return out;
  }
};

// An 8-bit RGB PNG whose pixel (x, y from the top) is red x, green y, blue x + y (mod 256).
inline PngFile GradientPng(int width, int height) {
  PngFile png;
  png.width = static_cast<std::uint32_t>(width);
  png.height = static_cast<std::uint32_t>(height);
  for (int y = 0; y < height; ++y) {
    png.rows.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      png.rows.insert(png.rows.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(x + y)});
    }
  }
  return png;
}

// A little-endian TIFF of one uncompressed strip right after the 8-byte header, and one directory
// after the strip. Every field is one value held in the entry itself.
struct TiffFile {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t photometric = 1;   // 1: grey, 0 is black
  std::uint16_t sampleFormat = 1;  // 1 unsigned, 2 signed, 3 floating point
  std::uint16_t compression = 1;
  std::vector<std::uint8_t> strip;
  std::optional<std::uint32_t> stripOffset;  // default 8, where the strip is
  std::optional<std::uint32_t> stripBytes;   // default: the strip's size

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out(8 + strip.size(), 0);
    out[0] = out[1] = 'I';
    out[2] = 42;
    std::copy(strip.begin(), strip.end(), out.begin() + 8);
    if (out.size() % 2 != 0) out.push_back(0);
    const auto directory = static_cast<std::uint32_t>(out.size());
    auto put = [&](std::size_t at, std::uint32_t value, int size) {
      for (int i = 0; i < size; ++i) out[at + i] = (value >> (8 * i)) & 0xFF;
    };
    put(4, directory, 4);
    struct Entry {
      std::uint16_t tag, type;  // type 3: SHORT, 4: LONG
      std::uint32_t value;
    };
    const Entry entries[] = {
        {256, 4, width},
        {257, 4, height},
        {258, 3, bitsPerSample},
        {259, 3, compression},
        {262, 3, photometric},
        {273, 4, stripOffset.value_or(8)},
        {277, 3, 1},
        {278, 4, height},
        {279, 4, stripBytes.value_or(static_cast<std::uint32_t>(strip.size()))},
        {339, 3, sampleFormat},
    };
    const std::size_t count = sizeof entries / sizeof entries[0];
    out.resize(out.size() + 2 + 12 * count + 4, 0);
    put(directory, count, 2);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = directory + 2 + 12 * i;
      put(at, entries[i].tag, 2);
      put(at + 2, entries[i].type, 2);
      put(at + 4, 1, 4);
      put(at + 8, entries[i].value, entries[i].type == 3 ? 2 : 4);
    }
    return out;
  }
};

// An 8-bit grey TIFF whose pixel (x, y from the top) is 16 * y + x (mod 256).
inline TiffFile GreyTiff(int width, int height) {
  TiffFile tiff;
  tiff.width = static_cast<std::uint32_t>(width);
  tiff.height = static_cast<std::uint32_t>(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) tiff.strip.push_back(static_cast<std::uint8_t>(16 * y + x));
  }
  return tiff;
}

}  // namespace korvanel::test

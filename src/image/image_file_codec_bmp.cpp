// The BMP reader.
//
// Layout (little-endian):
//   file header, 14 bytes: "BM", file size (not read), 4 reserved bytes, pixel-data offset
//   information header at 14: its own size, width (signed), height (signed; negative means
//     top-down rows), planes (not read), bits per pixel (16-bit), compression, image size,
//     resolution and important colours (not read), colour-table count at offset 32. V4/V5 headers
//     (108/124 bytes) append colour-space fields, which are skipped.
//   colour table, up to 8 bits per pixel: 4 bytes per entry (blue, green, red, reserved)
//   pixel rows, bottom-up like the raster, each padded to a multiple of 4 bytes.
//
// The pixel-data offset and the information header's size are trusted only when they agree with
// the file; otherwise the rows are placed by the older rule (see RowsStart), which some writers
// that leave the offset unset rely on.
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/image_file_codec.h"
#include "image/raster_layout.h"

namespace korvanel {
namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kInfoHeaderSize = 40;
constexpr std::uint64_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// OS/2 1.x core header: 16-bit fields at other offsets, not a layout this reader knows.
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kMaxColours = 256;
// Palette rows are read in chunks of about this many bytes.
constexpr std::uint64_t kChunkBytes = 1 << 20;

struct BmpHeader {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::uint32_t pixelOffset = 0;
  std::uint32_t infoSize = 0;
  std::uint32_t tableEntries = 0;  // colour-table entries to read; 0 for 24 bits
};

// Bytes of a row in the file: bits per pixel rounded up to a multiple of 4 bytes.
std::uint64_t SourceRowBytes(int width, int bitsPerPixel) {
  return (static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Palette rows are converted through a buffer of this many whole rows (24-bit rows are read
// straight into the raster).
std::uint64_t ChunkRows(std::uint64_t sourceRow) {
  return std::max<std::uint64_t>(1, kChunkBytes / sourceRow);
}

// The read's working memory: the palette rows' buffer.
std::uint64_t WorkingBytes(const BmpHeader& header) {
  if (header.bitsPerPixel > 8) return 0;
  const std::uint64_t sourceRow = SourceRowBytes(header.width, header.bitsPerPixel);
  return ChunkRows(sourceRow) * sourceRow;
}

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// `reason` = why; false, for the callers of ReadHeader.
bool Refuse(std::string& reason, std::string why) {
  reason = std::move(why);
  return false;
}

// Rewinds, reads both headers and refuses every kind the reader does not handle, saying why when
// the file is a BMP.
bool ReadHeader(std::FILE* file, BmpHeader& header, std::string& reason) {
  std::rewind(file);
  std::uint8_t bytes[kHeadersSize];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  if (got < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (got != sizeof bytes) return Refuse(reason, "a BMP file shorter than its headers");
  const std::uint8_t* info = bytes + kFileHeaderSize;
  const std::uint32_t infoSize = U32(info);
  const auto width = static_cast<std::int32_t>(U32(info + 4));
  const auto height = static_cast<std::int32_t>(U32(info + 8));
  const int bitsPerPixel = U16(info + 14);
  const std::uint32_t compression = U32(info + 16);
  const std::uint32_t colours = U32(info + 32);

  if (infoSize == kCoreHeaderSize) return Refuse(reason, "OS/2 BMP is not supported");
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) {
    return Refuse(reason, std::to_string(bitsPerPixel) + "-bit BMP is not supported");
  }
  // Only uncompressed rows (BI_RGB).
  if (compression != 0) return Refuse(reason, "compressed BMP is not supported");
  if (width > 0 && height < 0) return Refuse(reason, "top-down BMP is not supported");
  if (width <= 0 || height <= 0) return Refuse(reason, "a BMP of zero or negative size");
  if (colours > kMaxColours) {
    return Refuse(reason, "BMP with more than 256 colours is not supported");
  }

  header.width = width;
  header.height = height;
  header.bitsPerPixel = bitsPerPixel;
  if (!DecodingAllowed(width, height, WorkingBytes(header))) {
    return Refuse(reason, TooLargeReason(width, height));
  }
  header.pixelOffset = U32(bytes + 10);
  header.infoSize = infoSize;
  header.tableEntries = bitsPerPixel > 8 ? 0 : colours != 0 ? colours : 1u << bitsPerPixel;
  return true;
}

// The colour table follows the information header, whose size field says where it ends.
std::uint64_t TableStart(const BmpHeader& header, std::uint64_t fileLength) {
  const std::uint64_t infoEnd = kFileHeaderSize + header.infoSize;
  const std::uint64_t tableBytes = std::uint64_t{header.tableEntries} * 4;
  if (header.infoSize >= kInfoHeaderSize && infoEnd + tableBytes <= fileLength) return infoEnd;
  return kHeadersSize;
}

// The rows start at the file header's offset when it lies between the end of the colour table and
// the end of the file. Otherwise: right after the colour table, except that 24-bit rows are taken
// as the last bytes of the file (which skips a gap after the headers).
std::uint64_t RowsStart(const BmpHeader& header, std::uint64_t tableEnd, std::uint64_t rowsBytes,
                        std::uint64_t fileLength) {
  if (header.pixelOffset >= tableEnd && header.pixelOffset <= fileLength) return header.pixelOffset;
  if (header.bitsPerPixel == 24 && fileLength > rowsBytes && fileLength - rowsBytes > tableEnd) {
    return fileLength - rowsBytes;
  }
  return tableEnd;
}

void ExpandRow(const std::uint8_t* source, std::uint8_t* target, int width, int bitsPerPixel,
               const std::uint8_t (*table)[3]) {
  for (int j = 0; j < width; ++j) {
    unsigned index;
    if (bitsPerPixel == 1) {
      index = (source[j >> 3] >> (7 - (j & 7))) & 1u;  // most significant bit first
    } else if (bitsPerPixel == 4) {
      index = (j & 1) ? source[j >> 1] & 0x0Fu : source[j >> 1] >> 4u;
    } else {
      index = source[j];
    }
    std::memcpy(target + 3 * j, table[index], 3);
  }
}

}  // namespace

bool ImageFileCodec::ProbeBmp(std::FILE* file) {
  failed = true;
  probed_ = false;
  reason.clear();
  BmpHeader header;
  if (!ReadHeader(file, header, reason)) return false;
  width = header.width;
  height = header.height;
  isColor = header.bitsPerPixel >= 24;
  workingBytes = WorkingBytes(header);
  failed = false;
  probed_ = true;
  return true;
}

bool ImageFileCodec::ReadBmp(std::FILE* file, std::uint8_t* bits) {
  failed = true;
  reason = kDamagedPictureReason;
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t length = ftello(file);
  if (length < 0) return false;
  const auto fileLength = static_cast<std::uint64_t>(length);

  BmpHeader header;
  if (!ReadHeader(file, header, reason)) return false;
  if (probed_ && (header.width != width || header.height != height)) {
    return Refuse(reason, "the file changed while it was read");
  }
  width = header.width;
  height = header.height;
  isColor = header.bitsPerPixel >= 24;

  // Entries the file does not hold stay black, so any index is safe.
  std::uint8_t table[kMaxColours][3] = {};
  const std::uint64_t tableStart = TableStart(header, fileLength);
  const std::uint64_t tableBytes = std::uint64_t{header.tableEntries} * 4;
  if (tableBytes > 0) {
    std::uint8_t entries[kMaxColours * 4];
    if (fseeko(file, static_cast<off_t>(tableStart), SEEK_SET) != 0) return false;
    if (std::fread(entries, 1, tableBytes, file) != tableBytes) {
      return Refuse(reason, "a BMP file that ends in its colour table");
    }
    for (std::uint32_t i = 0; i < header.tableEntries; ++i)
      std::memcpy(table[i], entries + 4 * i, 3);
  }

  const std::uint64_t sourceRow = SourceRowBytes(width, header.bitsPerPixel);
  const std::uint64_t targetRow = RasterStride(width);
  const std::uint64_t rowsStart =
      RowsStart(header, tableStart + tableBytes, sourceRow * height, fileLength);
  if (fseeko(file, static_cast<off_t>(rowsStart), SEEK_SET) != 0) return false;

  if (header.bitsPerPixel == 24) {
    // Same layout as the raster: one bulk read of the whole rows present in the file.
    const std::uint64_t available = fileLength - std::min(rowsStart, fileLength);
    const std::uint64_t rows = std::min<std::uint64_t>(height, available / sourceRow);
    const std::size_t got = std::fread(bits, 1, rows * sourceRow, file);
    (void)got;  // a file that shrank meanwhile simply yields fewer rows
  } else {
    const std::uint64_t chunkRows = ChunkRows(sourceRow);
    std::vector<std::uint8_t> chunk(chunkRows * sourceRow);
    std::uint64_t row = 0;
    while (row < static_cast<std::uint64_t>(height)) {
      const std::uint64_t wanted = std::min<std::uint64_t>(chunkRows, height - row);
      // Counts whole rows only: a partial last row is not converted.
      const std::size_t got = std::fread(chunk.data(), sourceRow, wanted, file);
      for (std::size_t i = 0; i < got; ++i) {
        ExpandRow(chunk.data() + i * sourceRow, bits + (row + i) * targetRow, width,
                  header.bitsPerPixel, table);
      }
      row += got;
      if (got < wanted) break;
    }
  }
  failed = false;
  reason.clear();
  return true;
}

}  // namespace korvanel

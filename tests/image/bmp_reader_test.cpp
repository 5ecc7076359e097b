/*
 * Builds small BMP files in memory, reads them back and compares pixels, sizes, flags and failure
 * texts with what the same arithmetic predicts. A BmpFile or GradientBmp is turned into bytes,
 * sometimes patched or cut, and wrapped in a MemoryFile. From there a test either loads through
 * RasterImage, or drives an ImageFileCodec by hand, where ProbeBmp has to come before ReadBmp
 * because ReadBmp is given only the file and a pixel buffer. File rows run bottom up while raster
 * rows run top down, so the first entry of BmpFile's rows is the raster's highest y.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "image/image_file_codec.h"
#include "image/image_files.h"
#include "image/raster_image.h"

namespace korvanel {
namespace {

using testing::BmpFile;
using testing::GradientBmp;
using testing::MemoryFile;

using Bgr = std::array<std::uint8_t, 3>;

Bgr PixelOf(const RasterImage& raster, int x, int y) {
  const std::uint8_t* p = raster.PixelAt(x, y);
  return {p[0], p[1], p[2]};
}

// Loads through the raster, which probes, sizes itself and reads.
RasterImage Load(const std::vector<std::uint8_t>& bytes) {
  // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns a raster.
  MemoryFile file(bytes);
  RasterImage raster(10, 10);
  EXPECT_TRUE(raster.LoadFromFile(file.get()));
  return raster;
}

// The three channels follow x, y and x + y, so a row read one byte off, two swapped channels or a
// flipped picture all give a mismatch.
void ExpectGradient(const RasterImage& raster) {
  for (int y = 0; y < raster.height(); ++y) {
    for (int x = 0; x < raster.width(); ++x) {
      const Bgr expected = {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)};
      ASSERT_EQ(PixelOf(raster, x, y), expected) << "pixel " << x << ", " << y;
    }
  }
}

// A palette of distinct colours: entry i is (i, 255 - i, 7 * i).
std::vector<std::uint8_t> Palette(int entries) {
  // Values wrap at 256: entry 200 is (200, 55, 120), since 7 * 200 = 1400 leaves 120. Entry 0 is
  // (0, 255, 0), so no entry is black and a black pixel cannot have come from this table.
  std::vector<std::uint8_t> table;
  for (int i = 0; i < entries; ++i) {
    table.push_back(std::uint8_t(i));
    table.push_back(std::uint8_t(255 - i));
    table.push_back(std::uint8_t(7 * i));
  }
  return table;
}

// Must keep the same formula as Palette, since the tests compare loaded pixels with it.
Bgr PaletteEntry(int i) {
  return {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(7 * i)};
}

// Packs indices (left to right) into a row of the given depth, most significant bits first.
std::vector<std::uint8_t> PackRow(const std::vector<int>& indices, int bitsPerPixel) {
  // Rounds up to whole bytes but leaves out the padding to a multiple of four: 33 one-bit indices
  // give (33 + 7) / 8 = 5 bytes.
  std::vector<std::uint8_t> row((indices.size() * bitsPerPixel + 7) / 8, 0);
  for (std::size_t j = 0; j < indices.size(); ++j) {
    const std::size_t bit = j * bitsPerPixel;
    // At 4 bits, index 0 is shifted by 4 into the high half of the byte and index 1 by 0 into the
    // low half. The depth must divide 8, or an index would straddle two bytes.
    row[bit / 8] |= std::uint8_t(indices[j] << (8 - bitsPerPixel - bit % 8));
  }
  return row;
}

struct PaletteCase {
  int bitsPerPixel;
  int width;
  // The expected length of a row in the file, padded to a multiple of four: 9 pixels at 4 bits
  // need 5 bytes and take 8.
  std::size_t sourceRowBytes;
};

class PaletteBmp : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteBmp, ExpandsIndicesThroughTheColourTable) {
  const PaletteCase c = GetParam();
  const int colours = 1 << c.bitsPerPixel;
  const int height = 3;
  // One step in x changes the index by 5 and one step in y by 3, neither a multiple of 2, 16 or
  // 256, so a picture shifted by one column or one row does not match.
  auto index = [&](int x, int y) { return (x * 5 + y * 3) % colours; };
  BmpFile bmp;
  bmp.width = c.width;
  bmp.height = height;
  bmp.bitsPerPixel = c.bitsPerPixel;
  bmp.tableBgr = Palette(colours);
  for (int r = 0; r < height; ++r) {
    std::vector<int> indices;
    // Row r of the file is raster row height - 1 - r, so r = 0 holds the indices for y = 2.
    for (int x = 0; x < c.width; ++x) indices.push_back(index(x, height - 1 - r));
    bmp.rows.push_back(PackRow(indices, c.bitsPerPixel));
  }
  EXPECT_EQ(bmp.RowBytes(), c.sourceRowBytes);
  const RasterImage raster = Load(bmp.Bytes());
  ASSERT_EQ(raster.width(), c.width);
  ASSERT_EQ(raster.height(), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(PixelOf(raster, x, y), PaletteEntry(index(x, y))) << x << ", " << y;
    }
  }
}

// The widths end rows at awkward places: 33 pixels spill one bit into a fifth byte, 7 and 9 leave
// half a byte unused, and 300 needs no padding.
INSTANTIATE_TEST_SUITE_P(Depths, PaletteBmp,
                         ::testing::Values(PaletteCase{1, 33, 8},  // 5 data + 3 padding bytes
                                           PaletteCase{4, 7, 4}, PaletteCase{4, 9, 8},
                                           PaletteCase{8, 5, 8}, PaletteCase{8, 300, 300}));

TEST(BmpReader, ProbeReportsSizeAndColour) {
  BmpFile grey;
  grey.width = 6;
  grey.height = 2;
  grey.bitsPerPixel = 8;
  // The table holds coloured entries and isColor is still expected to be false, so the flag must
  // not be derived from the table's contents.
  grey.tableBgr = Palette(256);
  grey.rows.assign(2, std::vector<std::uint8_t>(6, 1));
  const std::vector<std::pair<std::vector<std::uint8_t>, bool>> files = {
      {grey.Bytes(), false}, {GradientBmp(7, 3).Bytes(), true}};
  for (const auto& [bytes, color] : files) {
    MemoryFile file(bytes);
    ImageFileCodec codec;
    ASSERT_TRUE(codec.ProbeBmp(file.get()));
    EXPECT_FALSE(codec.failed);
    EXPECT_EQ(codec.isColor, color);
    EXPECT_EQ(codec.width, color ? 7 : 6);
    EXPECT_EQ(codec.height, color ? 3 : 2);
  }
}

// The file's table has two entries, so index 200 has no colour of its own. It must come out as
// black, not as whatever bytes follow the table.
TEST(BmpReader, IndexPastTheFilesTableIsBlack) {
  BmpFile bmp;
  bmp.width = 3;
  bmp.height = 1;
  bmp.bitsPerPixel = 8;
  bmp.tableBgr = Palette(2);
  bmp.colourCount = 2;
  bmp.rows = {{0, 1, 200}};
  const RasterImage raster = Load(bmp.Bytes());
  EXPECT_EQ(PixelOf(raster, 0, 0), PaletteEntry(0));
  EXPECT_EQ(PixelOf(raster, 1, 0), PaletteEntry(1));
  EXPECT_EQ(PixelOf(raster, 2, 0), (Bgr{0, 0, 0}));
}

// Where the rows and the colour table sit: the header fields when they agree with the file,
// the older rule otherwise.
struct LayoutCase {
  const char* name;
  std::uint32_t infoSize;
  std::size_t gap;
  std::size_t trailing;
  // Writes 0 as the pixel offset. The rows are then found by counting back from the end of the
  // file, so these cases have no trailing bytes, which would be taken for pixels.
  bool zeroOffset;
};

// gtest prints a parameter with this operator when a case fails; without it the message would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
  return out << c.name;
}

class BmpLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayout, TwentyFourBitRowsLoadUnshifted) {
  const LayoutCase c = GetParam();
  BmpFile bmp = GradientBmp(5, 4);  // rows of 15 data bytes + 1 padding byte
  bmp.infoSize = c.infoSize;
  bmp.gapBeforeRows = c.gap;
  bmp.trailingBytes = c.trailing;
  if (c.zeroOffset) bmp.pixelOffset = 0;
  const RasterImage raster = Load(bmp.Bytes());
  ExpectGradient(raster);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpLayout,
    ::testing::Values(
        LayoutCase{"Plain", 40, 0, 0, false}, LayoutCase{"GapBeforeRows", 40, 10, 0, false},
        LayoutCase{"TrailingBytes", 40, 0, 7, false}, LayoutCase{"GapAndTrailing", 40, 3, 9, false},
        LayoutCase{"V4Header", 108, 0, 0, false}, LayoutCase{"V5Header", 124, 0, 2, false},
        // No offset in the file: the rows are the last bytes of the file.
        LayoutCase{"GapWithoutOffset", 40, 10, 0, true},
        LayoutCase{"V5WithoutOffset", 124, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The table starts after 14 + 124 = 138 bytes, not at the 54 of a plain header, and its 16
// four-byte entries are followed by a gap of 12 before the rows. Index 15 checks the last entry.
TEST(BmpReader, ColourTableFollowsAV5Header) {
  BmpFile bmp;
  bmp.width = 4;
  bmp.height = 2;
  bmp.bitsPerPixel = 8;
  bmp.infoSize = 124;
  bmp.tableBgr = Palette(16);
  bmp.colourCount = 16;
  bmp.gapBeforeRows = 12;
  bmp.rows = {{1, 2, 3, 4}, {5, 6, 7, 15}};
  const RasterImage raster = Load(bmp.Bytes());
  EXPECT_EQ(PixelOf(raster, 0, 1), PaletteEntry(1));
  EXPECT_EQ(PixelOf(raster, 3, 1), PaletteEntry(4));
  EXPECT_EQ(PixelOf(raster, 0, 0), PaletteEntry(5));
  EXPECT_EQ(PixelOf(raster, 3, 0), PaletteEntry(15));
}

TEST(BmpReader, TruncatedRowsKeepTheRowsRead) {
  for (int bitsPerPixel : {8, 24}) {
    BmpFile bmp = GradientBmp(4, 4);
    if (bitsPerPixel == 8) {
      bmp.bitsPerPixel = 8;
      bmp.tableBgr = Palette(256);
      // The first index of each row is its file row number, so the bottom row starts with entry 0
      // and the cut row above it with entry 1.
      for (int r = 0; r < 4; ++r) bmp.rows[r] = {std::uint8_t(r), 9, 9, 9};
    }
    std::vector<std::uint8_t> bytes = bmp.Bytes();
    // At 24 bits a row is 12 bytes, so 23 of 48 remain: 12 and 11. At 8 bits 7 of 16 remain: 4 and
    // 3.
    bytes.resize(bytes.size() - bmp.RowBytes() * 2 - 1);  // a full row, then one a byte short

    RasterImage raster(4, 4);
    std::uint8_t* marker = raster.PixelAt(0, 0);  // the top row, never read
    marker[0] = 77;
    MemoryFile file(bytes);
    ImageFileCodec codec;
    ASSERT_TRUE(codec.ProbeBmp(file.get()));
    // Missing rows are not an error: the read succeeds and failed stays clear, unlike a colour
    // table that is cut short.
    EXPECT_TRUE(codec.ReadBmp(file.get(), raster.bits()));
    EXPECT_FALSE(codec.failed);
    const Bgr bottom = bitsPerPixel == 8 ? PaletteEntry(0) : Bgr{0, 3, 3};
    EXPECT_EQ(PixelOf(raster, 0, 3), bottom) << bitsPerPixel;
    // Had the incomplete row been converted, this pixel would be (1, 254, 7) at 8 bits or (0, 2,
    // 2) at 24.
    EXPECT_EQ(PixelOf(raster, 0, 2), (Bgr{0, 0, 0})) << "half row converted, " << bitsPerPixel;
    EXPECT_EQ(marker[0], 77) << bitsPerPixel;
  }
}

TEST(BmpReader, UnreadableColourTableFails) {
  BmpFile bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bitsPerPixel = 8;
  bmp.tableBgr = Palette(256);
  bmp.rows = {{0, 1}};
  std::vector<std::uint8_t> bytes = bmp.Bytes();
  // Keeps the 54 header bytes and 100 of the table's 1024. The headers are whole, so the probe
  // still succeeds and the failure only appears in ReadBmp.
  bytes.resize(54 + 100);
  MemoryFile file(bytes);
  ImageFileCodec codec;
  ASSERT_TRUE(codec.ProbeBmp(file.get()));
  RasterImage raster(2, 1);
  EXPECT_FALSE(codec.ReadBmp(file.get(), raster.bits()));
  EXPECT_TRUE(codec.failed);
}

// Kinds the reader does not handle, made by changing one header field of a valid file.
struct RefusedCase {
  const char* name;
  // Because 0 means cutting, byte 0 itself cannot be patched; NotBM changes byte 1 instead.
  std::size_t offset;  // 0: cut the file to `value` bytes instead
  int size;            // field width in bytes
  std::uint32_t value;
  const char* reason;  // what the load says
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
  return out << c.name;
}

class RefusedBmp : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBmp, ProbeAndLoadFailSayingWhy) {
  const RefusedCase c = GetParam();
  std::vector<std::uint8_t> bytes = GradientBmp(4, 3).Bytes();
  if (c.offset == 0) {
    bytes.resize(c.value);
  } else if (c.size == 2) {
    testing::Put16(bytes, c.offset, c.value);
  } else if (c.size == 1) {
    bytes[c.offset] = std::uint8_t(c.value);
  } else {
    testing::Put32(bytes, c.offset, c.value);
  }
  MemoryFile file(bytes);
  ImageFileCodec codec;
  EXPECT_FALSE(codec.ProbeBmp(file.get()));
  EXPECT_TRUE(codec.failed);
  RasterImage raster(10, 10);
  std::string reason;
  // The probe has already used this stream, so the load gives the right reason only if the headers
  // are read again from the start.
  EXPECT_FALSE(raster.LoadFromFile(file.get(), &reason));
  EXPECT_EQ(raster.width(), 10);  // refused before any resize
  EXPECT_EQ(reason, c.reason);
}

// HeadersShort is one byte below the 54 of both headers. A file without the BM signature gets the
// general text, and the other cases name what is wrong with the BMP.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedBmp,
    ::testing::Values(
        RefusedCase{"Empty", 0, 0, 0, "not a picture file"},
        RefusedCase{"HeadersShort", 0, 0, 53, "a BMP file shorter than its headers"},
        RefusedCase{"NotBM", 1, 1, 'A', "not a picture file"},
        RefusedCase{"Bits16", testing::kBmpBitsPerPixel, 2, 16, "16-bit BMP is not supported"},
        RefusedCase{"Bits32", testing::kBmpBitsPerPixel, 2, 32, "32-bit BMP is not supported"},
        RefusedCase{"Bits2", testing::kBmpBitsPerPixel, 2, 2, "2-bit BMP is not supported"},
        RefusedCase{"Rle8", testing::kBmpCompression, 4, 1, "compressed BMP is not supported"},
        RefusedCase{"Bitfields", testing::kBmpCompression, 4, 3, "compressed BMP is not supported"},
        RefusedCase{"TopDown", testing::kBmpHeight, 4, static_cast<std::uint32_t>(-3),
                    "top-down BMP is not supported"},
        RefusedCase{"ZeroWidth", testing::kBmpWidth, 4, 0, "a BMP of zero or negative size"},
        RefusedCase{"ZeroHeight", testing::kBmpHeight, 4, 0, "a BMP of zero or negative size"},
        RefusedCase{"NegativeWidth", testing::kBmpWidth, 4, 0x80000000u,
                    "a BMP of zero or negative size"},
        RefusedCase{"Colours257", testing::kBmpColourCount, 4, 257,
                    "BMP with more than 256 colours is not supported"},
        RefusedCase{"HugeColourCount", testing::kBmpColourCount, 4, 0xFFFFFFFFu,
                    "BMP with more than 256 colours is not supported"},
        RefusedCase{"CoreHeader", testing::kBmpInfoSize, 4, 12, "OS/2 BMP is not supported"},
        // Over 1 GiB of pixel memory; the largest sizes overflow 32-bit arithmetic.
        RefusedCase{"OverLimit", testing::kBmpWidth, 4, 200000000,
                    "200000000 x 3 pixels, larger than the 1 GiB a photograph may take"},
        RefusedCase{"MaxWidth", testing::kBmpWidth, 4, 0x7FFFFFFFu,
                    "2147483647 x 3 pixels, larger than the 1 GiB a photograph may take"}),
    [](const auto& info) { return std::string(info.param.name); });

// Raster rows take three bytes a pixel, rounded up to a multiple of four. 18918 pixels make 56756
// bytes a row and 1,073,710,008 in all, just under the limit of 1,073,741,824; 18919 squared gives
// 1,073,842,440. One pixel by 268435456 rows is exactly the limit and is still allowed.
TEST(BmpReader, SizeLimitIsPixelMemory) {
  struct Size {
    std::uint32_t width, height;
    // At 8 bits the row buffer is added to the raster. 18918 squared has only 31,816 bytes to
    // spare and fails, while 18900 squared takes 1,071,630,000 and leaves room. One row of
    // 300000000 pixels takes 900,000,000 bytes, and a buffer of 300,000,000 more puts it over.
    std::uint16_t bits;
    bool allowed;
  };
  // Palette rows pass through a buffer of about 1 MiB, or one row when rows are longer, which
  // counts with the raster.
  for (auto [width, height, bits, allowed] :
       {Size{18918, 18918, 24, true}, Size{18919, 18919, 24, false},
        Size{1, 268435456, 24, true},  // rows of 4 bytes
        Size{1, 268435457, 24, false}, Size{0x7FFFFFFF, 1, 24, false}, Size{18900, 18900, 8, true},
        Size{18918, 18918, 8, false}, Size{300000000, 1, 24, true}, Size{300000000, 1, 8, false}}) {
    // Only the header claims the large size; the file carries rows for a single pixel, so the
    // probe has to decide from the header fields alone.
    std::vector<std::uint8_t> bytes = GradientBmp(1, 1).Bytes();
    testing::Put32(bytes, testing::kBmpWidth, width);
    testing::Put32(bytes, testing::kBmpHeight, height);
    testing::Put16(bytes, testing::kBmpBitsPerPixel, bits);
    MemoryFile file(bytes);
    ImageFileCodec codec;
    EXPECT_EQ(codec.ProbeBmp(file.get()), allowed) << width << " x " << height << " x " << bits;
  }
}

}  // namespace
}  // namespace korvanel

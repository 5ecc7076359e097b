/*
 * Exercises the raster picture from its memory layout up to loading, moving, saving and memory
 * accounting. Files are built in memory or at temporary paths, loaded into a small raster, and
 * then checked by size, pixel and buffer address. A refused load or a throwing resize must leave
 * the raster as it was, which the tests see in its old width or unchanged pointer. The budget
 * tests follow one shared byte counter through allocations, moves and destruction.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "image/raster_budget.h"
#include "image/raster_image.h"
#include "support/png_tiff_file.h"

namespace korvanel {
namespace {

using testing::BmpFile;
using testing::GradientBmp;
using testing::MemoryFile;
using testing::SaveJpegFile;
using testing::TempPath;

// A pixel takes 3 bytes and the row is rounded up to a multiple of 4: width 101 gives 303, so 304,
// while width 4 gives exactly 12 and gets no padding.
TEST(RasterImage, RowsArePaddedToFourBytes) {
  struct Case {
    int width, stride;
  };
  for (auto [width, stride] :
       {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{101, 304}, Case{401, 1204}}) {
    const RasterImage raster(width, 3);
    EXPECT_EQ(raster.stride(), stride) << width;
    EXPECT_EQ(raster.width(), width);
    EXPECT_EQ(raster.height(), 3);
  }
}

// Rows are stored bottom up, so row y of 5 starts at (4 - y) * 1204. Row 1 therefore starts at 3 *
// 1204, and its pixel 2 lies 6 bytes further.
TEST(RasterImage, TopLeftPixelIsFirstPixelOfLastRowInMemory) {
  RasterImage raster(401, 5);
  EXPECT_EQ(raster.PixelAt(0, 0), raster.bits() + 4 * 1204);
  EXPECT_EQ(raster.PixelAt(400, 4), raster.bits() + 3 * 400);
  EXPECT_EQ(raster.PixelAt(2, 1), raster.bits() + 3 * 1204 + 6);
}

TEST(RasterImage, NewPixelsAreBlack) {
  RasterImage raster(7, 5);
  raster.bits()[0] = 9;
  raster.Resize(9, 9);
  // The loop runs over the stride, so the one padding byte of each 28-byte row must be zero as
  // well.
  for (int i = 0; i < raster.stride() * raster.height(); ++i) ASSERT_EQ(raster.bits()[i], 0);
}

TEST(RasterImage, LoadResizesOnceAndThenReusesMemory) {
  MemoryFile first(GradientBmp(640, 480).Bytes());
  BmpFile second = GradientBmp(640, 480);
  // The first row of the BMP is the bottom row of the picture, so this byte comes back as the blue
  // of pixel (0, 479).
  second.rows[0][0] = 200;
  MemoryFile other(second.Bytes());
  MemoryFile smaller(GradientBmp(320, 240).Bytes());

  RasterImage raster(10, 10);
  ASSERT_TRUE(raster.LoadFromFile(first.get()));
  EXPECT_EQ(raster.width(), 640);
  EXPECT_EQ(raster.height(), 480);
  EXPECT_EQ(raster.stride(), 1920);
  const std::uint8_t* memory = raster.bits();

  ASSERT_TRUE(raster.LoadFromFile(other.get()));
  // Equal sizes must keep the buffer, so that addresses taken from bits() survive the load.
  EXPECT_EQ(raster.bits(), memory);
  EXPECT_EQ(raster.PixelAt(0, 479)[0], 200);

  ASSERT_TRUE(raster.LoadFromFile(smaller.get()));
  EXPECT_EQ(raster.width(), 320);
  EXPECT_EQ(raster.height(), 240);
}

TEST(RasterImage, LoadsFromAnyFilePosition) {
  MemoryFile file(GradientBmp(4, 4).Bytes());
  // The loader has to find the signature at the start itself, wherever the caller left the file.
  std::fseek(file.get(), 17, SEEK_SET);
  RasterImage raster(10, 10);
  EXPECT_TRUE(raster.LoadFromFile(file.get()));
  EXPECT_EQ(raster.PixelAt(3, 1)[2], 4);
}

TEST(RasterImage, SignatureDecidesTheAttempts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // 60 bytes are more than the 54 of the usual BMP headers, so the junk is refused for its values
  // and not for being short.
  std::vector<std::uint8_t> bmWithJunk = {'B', 'M'};
  bmWithJunk.resize(60, 0x41);
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}},
      {"bm then junk", bmWithJunk},
      {"jpeg signature then junk", {0xFF, 0xD8, 0xFF, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.bytes);
    RasterImage raster(10, 10);
    EXPECT_FALSE(raster.LoadFromFile(file.get())) << c.name;
    EXPECT_EQ(raster.width(), 10) << c.name;
  }
}

TEST(RasterImage, LoadFromPathNeedsARegularFile) {
  TempPath path("picture.bmp");
  const std::vector<std::uint8_t> bytes = GradientBmp(3, 2).Bytes();
  std::FILE* out = std::fopen(path.str().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  RasterImage raster(10, 10);
  EXPECT_TRUE(raster.LoadFromPath(path.str()));
  EXPECT_EQ(raster.width(), 3);
  EXPECT_FALSE(raster.LoadFromPath(path.str() + ".missing"));
  // On Linux a directory can be opened for reading and fails only when read.
  EXPECT_FALSE(raster.LoadFromPath("/tmp"));
}

TEST(RasterImage, ImpossibleSizesThrowBadAllocAndKeepTheRaster) {
  RasterImage raster(4, 4);
  std::uint8_t* memory = raster.bits();
  // 40000 squared needs 4.8 billion bytes, and a row of 0x7FFFFFFF pixels overflows a 32-bit int
  // once multiplied by 3. The size check must not wrap around to a small, plausible number.
  for (auto [width, height] : {std::pair{-1, 4}, {4, -1}, {40000, 40000}, {0x7FFFFFFF, 2}}) {
    EXPECT_THROW(raster.Resize(width, height), std::bad_alloc) << width << " x " << height;
    EXPECT_THROW(RasterImage(width, height), std::bad_alloc);
  }
  EXPECT_EQ(raster.width(), 4);
  EXPECT_EQ(raster.bits(), memory);
}

// The move hands over the buffer itself, and the source must drop both pointer and size, or two
// rasters would own the same memory.
TEST(RasterImage, MovedFromRasterIsEmpty) {
  RasterImage source(5, 6);
  const std::uint8_t* memory = source.bits();
  RasterImage target(std::move(source));
  EXPECT_EQ(target.bits(), memory);
  EXPECT_EQ(target.width(), 5);
  EXPECT_EQ(source.width(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(source.bits(), nullptr);
}

TEST(RasterImage, FailedSaveRemovesOnlyItsOwnRegularFile) {
  TempPath path("empty.jpg");
  const RasterImage empty(0, 0);  // libjpeg refuses an empty picture
  EXPECT_FALSE(SaveJpegFile(empty, path.str(), 75));
  struct stat status;
  EXPECT_NE(stat(path.str().c_str(), &status), 0);

  const RasterImage raster(64, 64);
  // Opening /dev/full succeeds but writing to it reports a full disk. The clean-up after a failed
  // save must spare it, because it is a device and not a regular file.
  EXPECT_FALSE(SaveJpegFile(raster, "/dev/full", 75));
  EXPECT_EQ(stat("/dev/full", &status), 0);
}

TEST(RasterBudget, ARasterTakesItsBytesBeforeAllocatingAndGivesThemBack) {
  // The limit lies between the 400 bytes of the first resize, old and new together, and the 1280
  // of the refused one.
  RasterBudget budget(1000);
  {
    RasterImage a(10, 10, &budget);  // rows of 32 bytes
    EXPECT_EQ(budget.used(), 320u);
    a.Resize(5, 5);
    EXPECT_EQ(budget.used(), 80u);
    // The new memory would count beside the old one: 1200 + 80 bytes.
    std::uint8_t* memory = a.bits();
    EXPECT_THROW(a.Resize(20, 20), std::bad_alloc);
    EXPECT_THROW(RasterImage(20, 20, &budget), std::bad_alloc);
    EXPECT_EQ(a.width(), 5);
    EXPECT_EQ(a.bits(), memory);
    EXPECT_EQ(budget.used(), 80u);

    // The charge travels with the memory: the total stays at 80 instead of doubling, and a gives
    // nothing back when it is destroyed.
    RasterImage b(std::move(a));
    EXPECT_EQ(budget.used(), 80u);
    RasterImage c(2, 2, &budget);
    EXPECT_EQ(budget.used(), 96u);
    c = std::move(b);  // c's own 16 bytes go
    EXPECT_EQ(budget.used(), 80u);
    RasterImage unbudgeted(30, 30);
    // Assignment also takes over the source's lack of a budget, so c returns its 80 bytes and is
    // charged to nobody from here on.
    c = std::move(unbudgeted);
    EXPECT_EQ(budget.used(), 0u);
    c.Resize(10, 10);  // drawn from no budget any more
    RasterImage d(10, 10, &budget);
    EXPECT_EQ(budget.used(), 320u);
  }
  // The inner scope has destroyed the rasters by now, so what they still held must be back.
  EXPECT_EQ(budget.used(), 0u);
}

TEST(RasterBudget, ALoadCountsTheDecodersMemoryAndRefusesBeforeAllocating) {
  MemoryFile file(test::GradientPng(40, 30).Bytes());
  const std::optional<PictureMemory> needed = ProbePictureMemory(file.get());
  ASSERT_TRUE(needed);
  EXPECT_EQ(needed->rasterBytes, 120u * 30u);
  // Two rows of 40 pixels at a single byte each would already be 80 bytes.
  EXPECT_GT(needed->workingBytes, 2u * 40u);  // libpng's two rows at least
  // While it loads, the 10 x 10 raster, the new one and libpng's memory all count.
  const std::uint64_t peak = 320 + needed->rasterBytes + needed->workingBytes;
  // One byte short of the peak must fail, and the exact peak must do, which pins the sum from both
  // sides.
  RasterBudget tight(peak - 1);
  RasterImage refused(10, 10, &tight);
  // Lack of memory is thrown, whereas a file that cannot be read makes the load return false.
  EXPECT_THROW(refused.LoadFromFile(file.get()), std::bad_alloc);
  EXPECT_EQ(refused.width(), 10);
  EXPECT_EQ(tight.used(), 320u);

  RasterBudget enough(peak);
  RasterImage loaded(10, 10, &enough);
  ASSERT_TRUE(loaded.LoadFromFile(file.get()));
  EXPECT_EQ(loaded.width(), 40);
  // After the load only the new raster's 3600 bytes stay charged: the old 320 and the decoder's
  // share are returned.
  EXPECT_EQ(enough.used(), needed->rasterBytes);

  EXPECT_FALSE(ProbePictureMemory(MemoryFile({'n', 'o'}).get()));
  EXPECT_FALSE(ProbePictureMemory(std::string("/tmp")));
}

}  // namespace
}  // namespace korvanel

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/image_files.h"
#include "image/raster_image.h"
#include "support/raster.h"

namespace korvanel {
namespace {

using testing::SaveJpegFile;
using testing::TempPath;

// Files that embed their textures hold the bytes a texture file would: one encoder, two sinks.
TEST(JpegMemoryEncode, GivesTheBytesOfTheFileAndReplacesWhatWasThere) {
  // Odd sizes: no multiple of a JPEG block.
  const RasterImage raster = test::FilledRaster(37, 21, [](int x, int y, std::uint8_t* p) {
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(x * 5 + y * k);
  });
  for (const int quality : {10, 75, 100}) {
    TempPath path("memory.jpg");
    ASSERT_TRUE(SaveJpegFile(raster, path.str(), quality));
    std::ifstream in(path.str(), std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> memory(5000, 0xAB);
    ASSERT_TRUE(raster.EncodeJpeg(memory, quality)) << quality;
    EXPECT_EQ(memory, file) << quality;
  }

  // What libjpeg refuses leaves nothing behind.
  const RasterImage empty(0, 0);
  std::vector<std::uint8_t> memory(3, 1);
  EXPECT_FALSE(empty.EncodeJpeg(memory, 75));
  EXPECT_TRUE(memory.empty());
}

}  // namespace
}  // namespace korvanel

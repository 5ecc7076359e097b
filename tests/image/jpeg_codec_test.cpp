#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "image/image_file_codec.h"
#include "image/image_files.h"
#include "image/raster_image.h"
#include "support/raster.h"

// AddressSanitizer reserves terabytes of address space for itself: no limit on it can be set.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANEL_ADDRESS_SANITIZER 1
#endif
#endif

namespace korvanel {
namespace {

using testing::MemoryFile;
using testing::SaveJpegFile;
using testing::TempPath;

// Smooth enough that JPEG keeps every pixel within a few levels, and different along x and y and
// in each channel: (blue, green, red) at (x, y from the top).
std::uint8_t Blue(int x, int) {
  // Rises by 2 per column and levels off at 220 from x = 100. The cap keeps the cast from wrapping
  // on wide pictures, which would create a sharp edge that JPEG reproduces badly.
  return std::uint8_t(20 + std::min(2 * x, 200));
}
std::uint8_t Green(int, int y) {
  // Levels off at 210 from y = 180, so the 200-row picture also covers the flat part.
  return std::uint8_t(30 + std::min(y, 180));
}
std::uint8_t Red(int x, int y) {
  // Falls from 240 to 140 at half a level per step. The division is on integers, so (1, 0) still
  // gives 240 and (1, 1) gives 239.
  return std::uint8_t(240 - std::min(x + y, 200) / 2);
}

RasterImage SmoothRaster(int w, int h) {
  return test::FilledRaster(w, h, [](int x, int y, std::uint8_t* p) {
    p[0] = Blue(x, y);
    p[1] = Green(x, y);
    p[2] = Red(x, y);
  });
}

// Returns the largest error of any single channel, so one misplaced row or swapped channel shows
// up where an average could hide it. A raster without pixels gives 0, which is why callers check
// the size as well.
int MaxDifferenceFromSmooth(const RasterImage& raster) {
  const int w = raster.width(), h = raster.height();
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = raster.PixelAt(x, y);
      worst = std::max({worst, std::abs(p[0] - Blue(x, y)), std::abs(p[1] - Green(x, y)),
                        std::abs(p[2] - Red(x, y))});
    }
  }
  return worst;
}

std::vector<std::uint8_t> ReadAll(std::FILE* file) {
  // The stream was just written and stands at its end. Rewinding also provides the repositioning
  // that stdio requires between writing and reading.
  std::rewind(file);
  std::vector<std::uint8_t> bytes;
  // Has to be an int: a JPEG is full of 0xFF bytes, which a signed char could not tell apart from
  // EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(std::uint8_t(c));
  return bytes;
}

std::vector<std::uint8_t> EncodeWithCodec(const RasterImage& raster, int quality) {
  std::FILE* file = std::tmpfile();
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failed save the caller still gets whatever bytes reached the file.
  EXPECT_TRUE(raster.SaveJpeg(file, quality));
  std::vector<std::uint8_t> bytes = ReadAll(file);
  std::fclose(file);
  return bytes;
}

// A JPEG written straight through libjpeg, for kinds the codec never writes.
struct DirectJpeg {
  int width = 16;
  int height = 16;
  bool grey = false;
  // When set, the picture is CMYK instead: the four samples libjpeg takes for pixel (x, y).
  std::function<void(int x, int y, JSAMPLE* cmyk)> inks;
  std::function<void(jpeg_compress_struct&)> configure;  // after the defaults

  std::vector<std::uint8_t> Encode() const {
    std::FILE* file = std::tmpfile();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = grey ? 1 : inks ? 4 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (configure) configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
      const int y = static_cast<int>(cinfo.next_scanline);
      for (int x = 0; x < width; ++x) {
        if (grey) {
          row[x] = Green(x, y);
        } else if (inks) {
          inks(x, y, &row[4 * x]);
        } else {
          row[3 * x] = Red(x, y);
          row[3 * x + 1] = Green(x, y);
          row[3 * x + 2] = Blue(x, y);
        }
      }
      JSAMPROW rows[] = {row.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes = ReadAll(file);
    std::fclose(file);
    return bytes;
  }
};

// Sets the size fields of the first frame header.
void SetFrameSize(std::vector<std::uint8_t>& bytes, int width, int height) {
  // Starts behind the two-byte start marker and looks for FF C0 (baseline) or FF C2 (progressive).
  // After the marker come two length bytes and one precision byte, then height and width, high
  // byte first: 18000 is stored as 0x46, 0x50. The loop bound keeps i + 8 inside the vector.
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = std::uint8_t(height >> 8);
      bytes[i + 6] = std::uint8_t(height);
      bytes[i + 7] = std::uint8_t(width >> 8);
      bytes[i + 8] = std::uint8_t(width);
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}

TEST(JpegCodec, ColourRoundTripKeepsOrientationAndChannels) {
  // Odd sizes exercise partial MCUs and row padding (101 * 3 = 303 -> 304-byte rows).
  for (auto [w, h] : {std::pair{101, 37}, std::pair{64, 48}, std::pair{1, 1}, std::pair{3, 200}}) {
    const std::vector<std::uint8_t> bytes = EncodeWithCodec(SmoothRaster(w, h), 95);
    MemoryFile file(bytes);
    ImageFileCodec probe;
    ASSERT_TRUE(probe.ProbeJpeg(file.get()));
    EXPECT_FALSE(probe.failed);
    EXPECT_TRUE(probe.isColor);
    EXPECT_EQ(probe.width, w);
    EXPECT_EQ(probe.height, h);

    // The starting size matches none of the cases, so the size checks prove that loading resized
    // the raster.
    RasterImage raster(10, 10);
    ASSERT_TRUE(raster.LoadFromFile(file.get()));
    ASSERT_EQ(raster.width(), w);
    ASSERT_EQ(raster.height(), h);
    EXPECT_LE(MaxDifferenceFromSmooth(raster), 12) << w << " x " << h;
  }
}

TEST(JpegCodec, WideRasterIsWrittenUndistorted) {
  // A skewed row step shows as a shear: compare every pixel, not a summary.
  const RasterImage source = SmoothRaster(101, 60);
  // Guards the premise: 303 pixel bytes in a 304-byte row. Without that padding byte, a writer
  // stepping by width * 3 would pass unnoticed.
  ASSERT_EQ(source.stride(), 304);
  MemoryFile file(EncodeWithCodec(source, 90));
  RasterImage loaded(10, 10);
  ASSERT_TRUE(loaded.LoadFromFile(file.get()));
  EXPECT_LE(MaxDifferenceFromSmooth(loaded), 12);
}

TEST(JpegCodec, GreyscaleLoadsWithEqualChannels) {
  DirectJpeg grey;
  grey.width = 23;
  grey.height = 17;
  grey.grey = true;
  MemoryFile file(grey.Encode());
  ImageFileCodec probe;
  ASSERT_TRUE(probe.ProbeJpeg(file.get()));
  EXPECT_FALSE(probe.isColor);
  RasterImage raster(10, 10);
  ASSERT_TRUE(raster.LoadFromFile(file.get()));
  ASSERT_EQ(raster.width(), 23);
  int worst = 0;
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) {
      const std::uint8_t* p = raster.PixelAt(x, y);
      ASSERT_EQ(p[0], p[1]);
      ASSERT_EQ(p[1], p[2]);
      worst = std::max(worst, std::abs(p[0] - Green(x, y)));
    }
  }
  // Tighter than the colour limit of 12, since a single channel goes through no colour conversion
  // or chroma subsampling.
  EXPECT_LE(worst, 6);
}

TEST(JpegCodec, ProgressiveAndRgbFilesLoad) {
  DirectJpeg progressive;
  progressive.width = 40;
  progressive.height = 24;
  progressive.configure = [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); };
  DirectJpeg rgb = progressive;
  // Replaces the copied progression setting, so this file is baseline and keeps only the size. Its
  // components are stored as RGB without conversion to YCbCr.
  rgb.configure = [](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, JCS_RGB); };
  for (const DirectJpeg& kind : {progressive, rgb}) {
    MemoryFile file(kind.Encode());
    RasterImage raster(10, 10);
    ASSERT_TRUE(raster.LoadFromFile(file.get()));
    EXPECT_LE(MaxDifferenceFromSmooth(raster), 12);
  }
}

// libjpeg-turbo gives four-channel pictures only as CMYK, which it cannot turn into RGB itself
// ("Unsupported color conversion request"). They read as the TIFF reader reads CMYK, with libtiff's
// formula red = (255 - K) (255 - C) / 255; behind Adobe's marker the inks are stored inverted.
TEST(JpegCodec, CmykAndYcckFilesLoadInTheirColours) {
  // Four blocks of 16 x 16 pixels, each of one ink (C, M, Y, K), and the colour it makes.
  const int inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 255, 0}, {40, 80, 120, 100}};
  const int rgb[4][3] = {{255, 255, 255}, {0, 255, 255}, {255, 127, 0}, {130, 106, 82}};
  struct Kind {
    const char* what;
    J_COLOR_SPACE space;
    bool adobe;  // Adobe's marker, and the inks stored as 255 - ink
  };
  const Kind kinds[] = {{"CMYK without Adobe's marker", JCS_CMYK, false},
                        {"Adobe's inverted CMYK", JCS_CMYK, true},
                        {"Adobe's inverted YCCK", JCS_YCCK, true}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    DirectJpeg jpeg;
    jpeg.width = jpeg.height = 32;
    jpeg.inks = [&](int x, int y, JSAMPLE* cmyk) {
      for (int k = 0; k < 4; ++k) {
        const int ink = inks[y / 16 * 2 + x / 16][k];
        cmyk[k] = static_cast<JSAMPLE>(kind.adobe ? 255 - ink : ink);
      }
    };
    jpeg.configure = [&](jpeg_compress_struct& c) {
      jpeg_set_colorspace(&c, kind.space);
      c.write_Adobe_marker = kind.adobe ? TRUE : FALSE;
    };
    MemoryFile file(jpeg.Encode());
    RasterImage raster(10, 10);
    ASSERT_TRUE(raster.LoadFromFile(file.get()));
    ASSERT_EQ(raster.width(), 32);
    // Away from the blocks' edges, where the compression blurs one ink into the next.
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (x % 16 < 4 || x % 16 >= 12 || y % 16 < 4 || y % 16 >= 12) continue;
        const int* expected = rgb[y / 16 * 2 + x / 16];
        const std::uint8_t* bgr = raster.PixelAt(x, y);
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(bgr[2 - k], expected[k], 3) << "pixel " << x << ", " << y << " channel " << k;
      }
    }
  }
}

TEST(JpegCodec, SignatureMissingIsNoError) {
  // FF D8 alone is not enough to count as a signature, whereas the garbage in
  // BrokenFilesFailCleanly starts with FF D8 FF and is treated as a broken JPEG.
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{},
                                                 {0xFF, 0xD8},
                                                 {0xFF, 0xD9, 0xFF, 0xE0},
                                                 {'G', 'I', 'F', '8'}}) {
    MemoryFile file(bytes);
    ImageFileCodec codec;
    EXPECT_FALSE(codec.ProbeJpeg(file.get()));
    EXPECT_FALSE(codec.failed);
    RasterImage raster(2, 2);
    EXPECT_FALSE(codec.ReadJpeg(file.get(), raster.bits()));
    EXPECT_FALSE(codec.failed);
  }
}

// The reason is libjpeg's message (its words are its own: only that there is one is checked),
// or ours for a size we refuse.
TEST(JpegCodec, BrokenFilesFailCleanlyWithAReason) {
  const std::vector<std::uint8_t> valid = EncodeWithCodec(SmoothRaster(32, 32), 90);
  std::vector<std::uint8_t> cutInHeader(valid.begin(), valid.begin() + 40);
  std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37, 0x42, 0x99, 0x01};
  std::vector<std::uint8_t> zeroWidth = valid;
  SetFrameSize(zeroWidth, 0, 32);
  std::vector<std::uint8_t> oversized = valid;  // 65000 x 65000: 12 GB of pixels
  SetFrameSize(oversized, 65000, 65000);
  for (const auto* bytes : {&cutInHeader, &garbage, &zeroWidth, &oversized}) {
    MemoryFile file(*bytes);
    ImageFileCodec codec;
    EXPECT_FALSE(codec.ProbeJpeg(file.get()));
    EXPECT_TRUE(codec.failed);
    EXPECT_NE(codec.reason, "");
    RasterImage raster(10, 10);
    std::string reason;
    EXPECT_FALSE(raster.LoadFromFile(file.get(), &reason));
    EXPECT_EQ(raster.width(), 10);
    EXPECT_EQ(reason, codec.reason);
  }
  ImageFileCodec codec;
  MemoryFile file(oversized);
  EXPECT_FALSE(codec.ProbeJpeg(file.get()));
  EXPECT_EQ(codec.reason, "65000 x 65000 pixels, larger than the 1 GiB a photograph may take");
}

TEST(JpegCodec, TruncatedDataStillLoads) {
  // libjpeg pads missing entropy data and warns; the picture keeps its size.
  std::vector<std::uint8_t> bytes = EncodeWithCodec(SmoothRaster(64, 64), 90);
  // Zero can stand for "not found" because the start marker occupies offset 0. Cutting behind the
  // FF DA scan marker leaves all headers intact and drops half of what follows.
  std::size_t scanStart = 0;
  for (std::size_t i = 0; i + 1 < bytes.size() && scanStart == 0; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scanStart = i;
  }
  ASSERT_GT(scanStart, 0u);
  bytes.resize(scanStart + (bytes.size() - scanStart) / 2);
  MemoryFile file(bytes);
  RasterImage raster(10, 10);
  EXPECT_TRUE(raster.LoadFromFile(file.get()));
  EXPECT_EQ(raster.width(), 64);
}

TEST(JpegCodec, ReadRefusesAFileThatChangedSizeAfterTheProbe) {
  MemoryFile small(EncodeWithCodec(SmoothRaster(8, 8), 90));
  MemoryFile large(EncodeWithCodec(SmoothRaster(64, 64), 90));
  ImageFileCodec codec;
  ASSERT_TRUE(codec.ProbeJpeg(small.get()));
  RasterImage raster(8, 8);
  // The buffer holds 8 rows of 24 bytes, 192 in all, while the large picture would need 64 * 192 =
  // 12288. Refusing is what prevents a write past the end.
  EXPECT_FALSE(codec.ReadJpeg(large.get(), raster.bits()));
  EXPECT_TRUE(codec.failed);
}

TEST(JpegCodec, ExcessiveScanCountIsRefused) {
  // Every AC coefficient of every component in its own scan with two refinement steps: valid,
  // but 568 scans, beyond what the decoder accepts.
  std::vector<jpeg_scan_info> script;
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k < 64; ++k) {
      script.push_back({1, {component}, k, k, 0, 2});
      script.push_back({1, {component}, k, k, 2, 1});
      script.push_back({1, {component}, k, k, 1, 0});
    }
  }
  DirectJpeg many;
  many.configure = [&script](jpeg_compress_struct& c) {
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  };
  MemoryFile file(many.Encode());
  RasterImage raster(10, 10);
  std::string reason;
  EXPECT_FALSE(raster.LoadFromFile(file.get(), &reason));
  EXPECT_EQ(reason, "more than 500 progressive scans");
}

// The header of a picture of `width` x `height`, its data cut after the first scan's header.
std::vector<std::uint8_t> HugeJpegHeader(const DirectJpeg& kind, int width, int height) {
  std::vector<std::uint8_t> bytes = kind.Encode();
  SetFrameSize(bytes, width, height);
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
      bytes.resize(i + 20);
      return bytes;
    }
  }
  ADD_FAILURE() << "no scan";
  return bytes;
}

DirectJpeg Progressive(bool fullColourResolution = false, bool grey = false) {
  DirectJpeg kind;
  kind.grey = grey;
  kind.configure = [fullColourResolution](jpeg_compress_struct& c) {
    if (fullColourResolution) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    jpeg_simple_progression(&c);
  };
  return kind;
}

TEST(JpegCodec, TheDecodersMemoryCountsInTheRasterLimit) {
  // A progressive file keeps the coefficients of the whole picture (2 bytes each) beside the
  // raster, a baseline file only some rows. 18 900 square is about 1.07 GB of raster; its
  // coefficients at half colour resolution take 1.07 GB more, in grey 0.71 GB.
  struct Case {
    const char* name;
    DirectJpeg kind;
    int size;
    bool taken;
  };
  const Case cases[] = {
      {"progressive 18900", Progressive(), 18900, false},
      {"progressive grey 18900", Progressive(false, true), 18900, false},
      {"progressive full colour 18000", Progressive(true), 18000, false},
      {"progressive 12000", Progressive(), 12000, true},
      {"baseline 18900", DirectJpeg(), 18900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(HugeJpegHeader(c.kind, c.size, c.size));
    ImageFileCodec codec;
    EXPECT_EQ(codec.ProbeJpeg(file.get()), c.taken);
    EXPECT_EQ(codec.failed, !c.taken);
  }
}

TEST(JpegCodec, AHugeTruncatedProgressiveFileIsRefusedWithoutItsMemory) {
#ifdef KORVANEL_ADDRESS_SANITIZER
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  // A few hundred bytes that claim 18 900 x 18 900 pixels. Read in a child whose address space
  // has 256 MiB to spare: the load must fail without asking for the gigabytes, not run out.
  MemoryFile file(HugeJpegHeader(Progressive(), 18900, 18900));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(3);
    std::fclose(statm);
    const rlim_t spare = rlim_t{256} << 20;
    const rlimit limit{static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + spare, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    int code = 0;
    try {
      RasterImage raster(10, 10);
      code = raster.LoadFromFile(file.get()) ? 1 : raster.width() == 10 ? 0 : 4;
    } catch (const std::bad_alloc&) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 1: loaded, 2: ran out of memory, 3: no limit could be set, 4: resized for it.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(JpegCodec, WriteFailureIsReported) {
  const RasterImage raster = SmoothRaster(200, 200);
  // This device opens normally but fails every write for lack of space. Because stdio buffers, the
  // error may appear only when the data is flushed.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  ImageFileCodec codec;
  EXPECT_FALSE(codec.WriteJpeg(full, raster.bits(), 200, 200, 75));
  EXPECT_TRUE(codec.failed);
  std::fclose(full);

  TempPath path("readonly.jpg");
  // Creates the file first, since "rb" needs an existing one. The later failure comes from the
  // stream's mode, so it does not depend on file permissions.
  std::FILE* create = std::fopen(path.str().c_str(), "wb");
  ASSERT_NE(create, nullptr);
  std::fclose(create);
  std::FILE* readOnly = std::fopen(path.str().c_str(), "rb");
  EXPECT_FALSE(raster.SaveJpeg(readOnly, 75));
  std::fclose(readOnly);

  const RasterImage empty(0, 0);
  std::FILE* file = std::tmpfile();
  EXPECT_FALSE(empty.SaveJpeg(file, 75));
  std::fclose(file);
}

TEST(JpegCodec, SaveToPathRoundTripsAndReportsFailure) {
  TempPath path("saved.jpg");
  const RasterImage source = SmoothRaster(50, 30);
  ASSERT_TRUE(SaveJpegFile(source, path.str(), 75));
  RasterImage loaded(10, 10);
  ASSERT_TRUE(loaded.LoadFromPath(path.str()));
  EXPECT_EQ(loaded.width(), 50);
  EXPECT_LE(MaxDifferenceFromSmooth(loaded), 20);

  EXPECT_FALSE(SaveJpegFile(source, "/nonexistent-folder/texture.jpg", 75));
}

}  // namespace
}  // namespace korvanel

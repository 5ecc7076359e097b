// The PNG and TIFF readers, through the raster's load path as the program uses it.
//
// Round trips: make_png_tiff.py writes pictures with Pillow (and by hand where Pillow cannot
// write the layout) from the formulas below; every pixel must come back exactly, 16-bit samples
// as their high byte. Those tests skip only when /usr/bin/python3 cannot import PIL. Refusals of
// impossible headers use files built here (support/png_tiff_file.h) and always run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/image_file_codec.h"
#include "image/image_files.h"
#include "image/raster_image.h"
#include "support/png_tiff_file.h"
#include "support/temp_dir.h"

namespace korvanel {
namespace {

using testing::MemoryFile;
using Rgb = std::array<int, 3>;

// --- the patterns, as make_png_tiff.py has them ------------------------------------------------

int R(int x, int y) {
  return (37 * x + 11 * y + 5) & 255;
}
int G(int x, int y) {
  return (23 * x + 61 * y + 100) & 255;
}
int B(int x, int y) {
  return (7 * x * y + 19 * x + 200) & 255;
}
int K(int x, int y) {
  return (41 * x + 13 * y + 9) & 255;
}
int P(int x, int y) {
  return (x + 3 * y) % 16;
}
bool Bit(int x, int y) {
  return (x + 2 * y) % 5 < 2;
}

enum class Pattern { kColour, kGrey, kPalette, kBilevel, kCmyk };

Rgb Expected(Pattern pattern, int x, int y) {
  switch (pattern) {
    case Pattern::kColour:
      return {R(x, y), G(x, y), B(x, y)};
    case Pattern::kGrey:
      return {K(x, y), K(x, y), K(x, y)};
    case Pattern::kPalette: {
      const int i = P(x, y);
      return {i * 16 + 1, 255 - i * 15, (i * 73) & 255};
    }
    case Pattern::kBilevel: {
      const int v = Bit(x, y) ? 255 : 0;
      return {v, v, v};
    }
    case Pattern::kCmyk: {
      // Full or no ink only, so libtiff's conversion (255 - k) * (255 - c) / 255 is exact.
      const int i = P(x, y);
      const int c = i & 1 ? 255 : 0, m = i & 2 ? 255 : 0, ye = i & 4 ? 255 : 0;
      const int k = i % 5 == 0 ? 255 : 0;
      return {(255 - k) * (255 - c) / 255, (255 - k) * (255 - m) / 255,
              (255 - k) * (255 - ye) / 255};
    }
  }
  return {};
}

Rgb PixelOf(const RasterImage& raster, int x, int y) {
  const std::uint8_t* p = raster.PixelAt(x, y);
  return {p[2], p[1], p[0]};  // the raster holds blue, green, red
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the code under test writes to standard error (file descriptor 2) while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(2);
    if (file_ != nullptr) dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    Restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  std::string Text() {
    Restore();
    if (file_ == nullptr) return "(no capture)";
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

// Loads the bytes through the raster; false when refused.
bool LoadBytes(const std::vector<std::uint8_t>& bytes, RasterImage& raster) {
  MemoryFile file(bytes);
  return raster.LoadFromFile(file.get());
}

// --- the pictures Pillow wrote ----------------------------------------------------------------

class PillowPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempDir("korvanel-png-tiff");
    if (!folder_->made()) {
      problem_ = new std::string("no temporary folder");
      return;
    }
    const std::string command =
        "/usr/bin/python3 '" KORVANEL_PNG_TIFF_SCRIPT "' '" + folder_->path() + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
      }
    }
    const int raw = pipe != nullptr ? pclose(pipe) : -1;
    const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // 127: the shell found no /usr/bin/python3, which lacks PIL as much as one without it.
    if (status == 3 || status == 127) {
      skip_ = true;
    } else if (status != 0) {
      problem_ =
          new std::string("make_png_tiff.py failed (" + std::to_string(status) + "): " + output);
    }
  }

  static void TearDownTestSuite() {
    delete folder_;
    delete problem_;
    folder_ = nullptr;
    problem_ = nullptr;
  }

  void SetUp() override {
    if (skip_) GTEST_SKIP() << "/usr/bin/python3 cannot import PIL (Pillow)";
    if (problem_ != nullptr) FAIL() << *problem_;
  }

  static std::string File(const std::string& name) { return folder_->File(name); }

  // Every pixel of the loaded picture against the pattern, or against Pillow's decoding (NAME.rgb)
  // for the lossy ones.
  static void ExpectPixels(const RasterImage& raster, const std::string& name, Pattern pattern,
                           bool lossy) {
    const std::vector<std::uint8_t> decoded =
        lossy ? ReadBytes(File(name + ".rgb")) : std::vector<std::uint8_t>{};
    if (lossy) {
      ASSERT_EQ(decoded.size(), 3u * raster.width() * raster.height()) << name;
    }
    for (int y = 0; y < raster.height(); ++y) {
      for (int x = 0; x < raster.width(); ++x) {
        Rgb expected;
        if (lossy) {
          const std::uint8_t* p = &decoded[3 * (std::size_t(y) * raster.width() + x)];
          expected = {p[0], p[1], p[2]};
        } else {
          expected = Expected(pattern, x, y);
        }
        ASSERT_EQ(PixelOf(raster, x, y), expected) << name << ": pixel " << x << ", " << y;
      }
    }
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline std::string* problem_ = nullptr;
  static inline bool skip_ = false;
};

struct RoundTrip {
  const char* name;
  Pattern pattern;
  int width, height;
  bool isColor;
  bool lossy = false;  // compared with Pillow's decoding instead of the pattern
};

constexpr int kW = 7, kH = 5;      // most pictures: odd sizes, so raster rows are padded
constexpr int kTW = 37, kTH = 21;  // tiled and interlaced ones: partial tiles, all Adam7 passes

const RoundTrip kRoundTrips[] = {
    // PNG
    {"grey8.png", Pattern::kGrey, kW, kH, false},
    {"grey16.png", Pattern::kGrey, kW, kH, false},
    {"grey1.png", Pattern::kBilevel, kW, kH, false},
    {"grey_alpha.png", Pattern::kGrey, kW, kH, false},
    {"rgb8.png", Pattern::kColour, kW, kH, true},
    {"rgb16.png", Pattern::kColour, kW, kH, true},
    {"rgba8.png", Pattern::kColour, kW, kH, true},  // alpha 0 in a corner: colour kept
    {"rgba16.png", Pattern::kColour, kW, kH, true},
    {"palette.png", Pattern::kPalette, kW, kH, true},
    {"palette4.png", Pattern::kPalette, kW, kH, true},
    {"palette_trns.png", Pattern::kPalette, kW, kH, true},
    {"interlaced.png", Pattern::kColour, kTW, kTH, true},
    {"interlaced16.png", Pattern::kGrey, kW, kH, false},
    // TIFF, read by our own loop
    {"grey8.tif", Pattern::kGrey, kW, kH, false},
    {"grey16.tif", Pattern::kGrey, kW, kH, false},
    {"grey16_mm.tif", Pattern::kGrey, kW, kH, false},
    {"grey_alpha.tif", Pattern::kGrey, kW, kH, false},
    {"miniswhite.tif", Pattern::kGrey, kW, kH, false},
    {"rgb8.tif", Pattern::kColour, kW, kH, true},
    {"rgba8.tif", Pattern::kColour, kW, kH, true},
    {"rgb16.tif", Pattern::kColour, kW, kH, true},
    {"rgb16_mm.tif", Pattern::kColour, kW, kH, true},
    {"rgba16.tif", Pattern::kColour, kW, kH, true},
    {"lzw.tif", Pattern::kColour, kW, kH, true},
    {"deflate.tif", Pattern::kColour, kW, kH, true},
    {"packbits.tif", Pattern::kGrey, kW, kH, false},
    {"tiled.tif", Pattern::kColour, kTW, kTH, true},
    {"tiled16.tif", Pattern::kGrey, kTW, kTH, false},
    {"orientation.tif", Pattern::kColour, kW, kH, true},  // Orientation 3 stays unapplied
    {"multipage.tif", Pattern::kColour, kW, kH, true},    // the first page
    {"jpeg.tif", Pattern::kColour, kTW, kTH, true, true},
    // TIFF through libtiff's RGBA interface
    {"palette.tif", Pattern::kPalette, kW, kH, true},
    {"bilevel.tif", Pattern::kBilevel, kW, kH, false},
    {"cmyk.tif", Pattern::kCmyk, kW, kH, true},
    {"planar.tif", Pattern::kColour, kW, kH, true},
};

TEST_F(PillowPictures, EveryPixelComesBack) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    StderrCapture errors;
    RasterImage raster(10, 10);
    ASSERT_TRUE(raster.LoadFromPath(File(c.name)));
    EXPECT_EQ(errors.Text(), "");
    ASSERT_EQ(raster.width(), c.width);
    ASSERT_EQ(raster.height(), c.height);
    ExpectPixels(raster, c.name, c.pattern, c.lossy);

    std::FILE* file = std::fopen(File(c.name).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ImageFileCodec codec;
    const bool png = std::string(c.name).ends_with(".png");
    EXPECT_TRUE(png ? codec.ProbePng(file) : codec.ProbeTiff(file));
    EXPECT_FALSE(codec.failed);
    EXPECT_EQ(codec.isColor, c.isColor);
    std::fclose(file);
  }
}

TEST_F(PillowPictures, TheContentDecidesNotTheName) {
  struct Case {
    const char* name;
    bool lossy;
  };
  for (const Case& c :
       {Case{"jpeg_named.png", true}, Case{"png_named.jpg", false}, Case{"png_named.tif", false},
        Case{"tiff_named.png", false}, Case{"tiff_named.bmp", false}}) {
    SCOPED_TRACE(c.name);
    RasterImage raster(10, 10);
    ASSERT_TRUE(raster.LoadFromPath(File(c.name)));
    ASSERT_EQ(raster.width(), kW);
    ASSERT_EQ(raster.height(), kH);
    ExpectPixels(raster, c.name, Pattern::kColour, c.lossy);
  }
}

// A CMYK JPEG that Pillow wrote, with Adobe's inverted inks, reads exactly as a CMYK TIFF of the
// inks that Pillow decodes from it: the same libjpeg decodes both, and the JPEG reader converts
// the inks with the formula libtiff applies to the TIFF.
TEST_F(PillowPictures, ACmykJpegReadsAsTheTiffOfItsInks) {
  StderrCapture errors;
  RasterImage jpeg(10, 10), tiff(10, 10);
  ASSERT_TRUE(jpeg.LoadFromPath(File("cmyk.jpg")));
  ASSERT_TRUE(tiff.LoadFromPath(File("cmyk.jpg.tif")));
  EXPECT_EQ(errors.Text(), "");
  ASSERT_EQ(jpeg.width(), kTW);
  ASSERT_EQ(jpeg.height(), kTH);
  ASSERT_EQ(tiff.width(), kTW);
  ASSERT_EQ(tiff.height(), kTH);
  int coloured = 0;
  for (int y = 0; y < kTH; ++y) {
    for (int x = 0; x < kTW; ++x) {
      const Rgb seen = PixelOf(jpeg, x, y);
      ASSERT_EQ(seen, PixelOf(tiff, x, y)) << "pixel " << x << ", " << y;
      coloured += seen[0] != seen[1] || seen[1] != seen[2] ? 1 : 0;
    }
  }
  EXPECT_GT(coloured, kTW * kTH / 2);
}

// Every length short of the whole file: refused, or (where only what follows the pixels is
// missing, such as PNG's IEND) the exact picture. Never a partial or garbled one, and never a
// word on standard error.
TEST_F(PillowPictures, CutFilesAreRefusedOrWhole) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> whole = ReadBytes(File(c.name));
    ASSERT_FALSE(whole.empty());
    StderrCapture errors;
    int refused = 0;
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + length);
      RasterImage raster(10, 10);
      if (!LoadBytes(cut, raster)) {
        ++refused;
        continue;
      }
      SCOPED_TRACE("loaded at length " + std::to_string(length));
      ASSERT_EQ(raster.width(), c.width);
      ExpectPixels(raster, c.name, c.pattern, c.lossy);
    }
    EXPECT_EQ(errors.Text(), "");
    // Most cuts lose pixels: the accepted ones are a short tail at most.
    EXPECT_GT(refused, static_cast<int>(whole.size()) / 2);
  }
}

// Flipping any bit of a few pictures: whatever comes of it, the load returns and prints nothing.
TEST_F(PillowPictures, DamagedBytesNeverCrashOrPrint) {
  for (const char* name :
       {"rgb8.png", "interlaced16.png", "palette.png", "rgb8.tif", "lzw.tif", "deflate.tif",
        "rgb16_mm.tif", "palette.tif", "cmyk.tif", "planar.tif", "multipage.tif"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> whole = ReadBytes(File(name));
    StderrCapture errors;
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (int bit : {0, 3, 7}) {
        std::vector<std::uint8_t> damaged = whole;
        damaged[at] ^= static_cast<std::uint8_t>(1 << bit);
        RasterImage raster(10, 10);
        try {
          LoadBytes(damaged, raster);
        } catch (const std::bad_alloc&) {
          // a damaged size may ask for a picture too large to hold: the program's usual message
        }
      }
    }
    EXPECT_EQ(errors.Text(), "");
  }
}

// A flipped bit inside PNG's compressed pixels breaks the chunk's CRC: refused.
TEST_F(PillowPictures, PngChecksumsAreChecked) {
  std::vector<std::uint8_t> bytes = ReadBytes(File("interlaced.png"));
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  bytes[idat + 4 + 100] ^= 0x10;
  RasterImage raster(10, 10);
  EXPECT_FALSE(LoadBytes(bytes, raster));
}

// --- headers made to say anything -------------------------------------------------------------

// Probes the bytes as PNG or TIFF: true when readable; `failed` reports a refused header.
bool Probe(const std::vector<std::uint8_t>& bytes, bool png, bool* failed = nullptr) {
  MemoryFile file(bytes);
  ImageFileCodec codec;
  const bool ok = png ? codec.ProbePng(file.get()) : codec.ProbeTiff(file.get());
  if (failed != nullptr) *failed = codec.failed;
  return ok;
}

TEST(PngTiffReaders, BuiltFilesLoad) {
  RasterImage raster(10, 10);
  ASSERT_TRUE(LoadBytes(test::GradientPng(5, 3).Bytes(), raster));
  EXPECT_EQ(raster.width(), 5);
  EXPECT_EQ(PixelOf(raster, 4, 2), (Rgb{4, 2, 6}));
  ASSERT_TRUE(LoadBytes(test::GreyTiff(5, 3).Bytes(), raster));
  EXPECT_EQ(raster.height(), 3);
  EXPECT_EQ(PixelOf(raster, 4, 2), (Rgb{36, 36, 36}));
}

TEST(PngTiffReaders, AbsurdSizesAreRefusedBeforeAnyPixel) {
  struct Case {
    std::uint32_t width, height;
  };
  // Beyond the 1 GiB raster (about 18 900 pixels square); zero; beyond 2^31 - 1.
  for (auto [width, height] : {Case{18919, 18919}, Case{100000, 100000}, Case{1, 400000000},
                               Case{0, 5}, Case{5, 0}, Case{0x80000000u, 1}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    test::PngFile png = test::GradientPng(2, 2);
    png.width = width;
    png.height = height;
    test::TiffFile tiff = test::GreyTiff(2, 2);
    tiff.width = width;
    tiff.height = height;
    for (const bool isPng : {true, false}) {
      const std::vector<std::uint8_t> bytes = isPng ? png.Bytes() : tiff.Bytes();
      StderrCapture errors;
      bool failed = false;
      EXPECT_FALSE(Probe(bytes, isPng, &failed)) << (isPng ? "PNG" : "TIFF");
      EXPECT_TRUE(failed);
      RasterImage raster(10, 10);
      EXPECT_FALSE(LoadBytes(bytes, raster));
      EXPECT_EQ(raster.width(), 10);  // nothing was allocated for it
      EXPECT_EQ(errors.Text(), "");
    }
  }
}

TEST(PngTiffReaders, TheDecodersMemoryCountsInTheRasterLimit) {
  // Beside the raster libpng keeps two rows of up to 8 bytes a pixel; libtiff's RGBA interface a
  // 32-bit copy of the whole picture, while our own loop for 8 and 16-bit samples needs one row.
  struct Case {
    std::uint32_t size;  // square
    bool isPng;
    std::uint16_t tiffBits;
    bool taken;
  };
  for (auto [size, isPng, tiffBits, taken] :
       {Case{18914, true, 0, true}, Case{18915, true, 0, false}, Case{18918, false, 8, true},
        Case{11000, false, 4, true}, Case{13000, false, 4, false}}) {
    SCOPED_TRACE(std::to_string(size) + (isPng ? " PNG" : " TIFF"));
    test::PngFile png = test::GradientPng(2, 2);
    png.width = png.height = size;
    test::TiffFile tiff = test::GreyTiff(2, 2);
    tiff.width = tiff.height = size;
    tiff.bitsPerSample = tiffBits;
    bool failed = false;
    EXPECT_EQ(Probe(isPng ? png.Bytes() : tiff.Bytes(), isPng, &failed), taken);
    EXPECT_EQ(failed, !taken);
  }
}

// Refused without a word on standard error; the reason is the library's (its words are its own:
// only that there are some is checked) or ours.
TEST(PngTiffReaders, BrokenFilesAreRefusedQuietlyWithAReason) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason = nullptr;  // null: the library's
  };
  test::PngFile badZlib = test::GradientPng(4, 4);
  badZlib.idat = std::vector<std::uint8_t>{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
  test::PngFile shortRows = test::GradientPng(4, 4);
  shortRows.rows.resize(shortRows.rows.size() / 2);
  test::PngFile badFilter = test::GradientPng(4, 4);
  badFilter.rows[0] = 9;  // filter types are 0 to 4
  test::PngFile noPalette = test::GradientPng(4, 4);
  noPalette.colourType = 3;  // a palette picture without PLTE
  test::PngFile badDepth = test::GradientPng(4, 4);
  badDepth.depth = 7;
  test::TiffFile stripPastEnd = test::GreyTiff(4, 4);
  stripPastEnd.stripOffset = 5000;
  test::TiffFile floats = test::GreyTiff(4, 4);
  floats.bitsPerSample = 32;
  floats.sampleFormat = 3;
  floats.strip.resize(64);
  test::TiffFile unknownCompression = test::GreyTiff(4, 4);
  unknownCompression.compression = 12345;
  test::TiffFile signedSamples = test::GreyTiff(4, 4);
  signedSamples.bitsPerSample = 16;
  signedSamples.sampleFormat = 2;
  signedSamples.strip.resize(32);
  std::vector<std::uint8_t> noDirectory = test::GreyTiff(4, 4).Bytes();
  noDirectory[4] = 0xF0;  // the first directory's offset, far past the end
  const std::vector<std::uint8_t> pngSignatureOnly = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Case cases[] = {
      {"PNG signature only", pngSignatureOnly},
      {"PNG with a bad zlib stream", badZlib.Bytes()},
      {"PNG with half its rows", shortRows.Bytes()},
      {"PNG with an unknown filter", badFilter.Bytes()},
      {"palette PNG without a palette", noPalette.Bytes()},
      {"PNG of 7 bits", badDepth.Bytes()},
      {"TIFF header only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
      {"big-endian TIFF header only", {'M', 'M', 0, 42, 0, 0, 0, 8}},
      {"TIFF without its directory", noDirectory},
      {"TIFF strip past the end", stripPastEnd.Bytes()},
      {"TIFF of floating-point samples", floats.Bytes(),
       "32-bit floating-point TIFF is not supported"},
      {"TIFF of signed samples", signedSamples.Bytes(),
       "16-bit signed-integer TIFF is not supported"},
      {"TIFF of an unknown compression", unknownCompression.Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture errors;
    RasterImage raster(10, 10);
    MemoryFile file(c.bytes);
    std::string reason;
    EXPECT_FALSE(raster.LoadFromFile(file.get(), &reason));
    EXPECT_EQ(errors.Text(), "");
    if (c.reason != nullptr) {
      EXPECT_EQ(reason, c.reason);
    } else {
      EXPECT_NE(reason, "");
      EXPECT_NE(reason, "not a picture file") << "the format was recognised";
    }
  }
}

TEST(PngTiffReaders, OtherFormatsAreLeftToTheirReaders) {
  const std::vector<std::uint8_t> bmp = testing::GradientBmp(3, 2).Bytes();
  const std::vector<std::uint8_t> text = {'I', 'I', '*', 'x', 'y', 'z'};
  for (const auto& bytes : {bmp, text}) {
    for (const bool isPng : {true, false}) {
      bool failed = true;
      EXPECT_FALSE(Probe(bytes, isPng, &failed));
      EXPECT_FALSE(failed);  // not their signature: not a failure of theirs
    }
  }
}

// The probed size is the one read: a file that grew in between fails instead of overrunning.
TEST(PngTiffReaders, AReadFindingAnotherSizeFails) {
  for (const bool isPng : {true, false}) {
    const std::vector<std::uint8_t> small =
        isPng ? test::GradientPng(4, 4).Bytes() : test::GreyTiff(4, 4).Bytes();
    const std::vector<std::uint8_t> large =
        isPng ? test::GradientPng(8, 8).Bytes() : test::GreyTiff(8, 8).Bytes();
    MemoryFile smallFile(small);
    MemoryFile largeFile(large);
    ImageFileCodec codec;
    ASSERT_TRUE(isPng ? codec.ProbePng(smallFile.get()) : codec.ProbeTiff(smallFile.get()));
    RasterImage raster(4, 4);
    EXPECT_FALSE(isPng ? codec.ReadPng(largeFile.get(), raster.bits())
                       : codec.ReadTiff(largeFile.get(), raster.bits()));
    EXPECT_TRUE(codec.failed);
  }
}

}  // namespace
}  // namespace korvanel

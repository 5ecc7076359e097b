// The focal length read from camera EXIF that exiftool wrote into Pillow's JPEGs, from the file
// and from its bytes, and what broken EXIF gives.
#include "image/exif_focal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "support/camera_jpeg.h"

namespace korvanel {
namespace {

using testing::TempPath;

constexpr int kWidth = 400, kHeight = 300;  // every test picture
// FocalLength 4.3 mm on a 6.4 mm wide sensor: 400 px / 62.5 px per mm. The project counts the
// picture's width as 35 mm.
const std::string kSensorMm =
    "-FocalLength=4.3 -FocalPlaneXResolution=62.5 "
    "-FocalPlaneResolutionUnit=mm";
constexpr double kSensorMmEquivalent = 4.3 * 35 / 6.4;  // 23.515625

std::string ShowResult(const std::optional<ExifFocalLength>& value) {
  if (!value) return "nothing";
  return std::to_string(value->millimetres) + " mm, source " +
         std::to_string(static_cast<int>(value->source));
}

void ExpectSame(const std::optional<ExifFocalLength>& got,
                const std::optional<ExifFocalLength>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value())
      << what << ": got " << ShowResult(got) << ", want " << ShowResult(want);
  if (!want) return;
  EXPECT_NEAR(got->millimetres, want->millimetres, 1e-9) << what;
  EXPECT_EQ(got->source, want->source) << what;
}

// Reads the file both ways; they must agree.
std::optional<ExifFocalLength> ReadBothWays(const std::string& path, int decodedWidth = kWidth) {
  const std::optional<ExifFocalLength> fromFile = ReadExifFocalLengthFile(path, decodedWidth);
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  const std::optional<ExifFocalLength> fromBytes = ReadExifFocalLength(bytes, decodedWidth);
  ExpectSame(fromBytes, fromFile, path + " from its bytes");
  return fromFile;
}

TEST(ExifFocalTest, CameraTagsGiveTheThirtyFiveMillimetreEquivalent) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  const std::optional<ExifFocalLength> none;
  // The tag's 35 mm film frame is 36 mm wide; the project's frame is the picture's width as 35 mm.
  auto equivalent = [](double tag) {
    return ExifFocalLength{tag * 35 / 36, FocalSource::kExifEquivalent};
  };
  auto plane = [](double mm) { return ExifFocalLength{mm, FocalSource::kExifFocalPlane}; };
  struct Case {
    std::string tags;  // exiftool arguments
    std::optional<ExifFocalLength> expected;
  };
  const Case cases[] = {
      // The camera's own 35 mm figure wins over the one the sensor size gives.
      {"-FocalLengthIn35mmFormat=28 " + kSensorMm, equivalent(28.0)},
      {"-ExifByteOrder=Little-endian -FocalLengthIn35mmFormat=28 " + kSensorMm, equivalent(28.0)},
      {"-FocalLengthIn35mmFormat=28", equivalent(28.0)},
      // 0 is the standard's "unknown": the sensor size decides.
      {"-FocalLengthIn35mmFormat=0 " + kSensorMm, plane(kSensorMmEquivalent)},
      {kSensorMm, plane(kSensorMmEquivalent)},
      {"-ExifByteOrder=Little-endian " + kSensorMm, plane(kSensorMmEquivalent)},
      // 3000/7 px per cm: 400 px are 9.333 mm; 4.1 x 35 / 9.333 = 15.375.
      {"-FocalLength=4.1 -FocalPlaneXResolution=428.571428571429 -FocalPlaneResolutionUnit=cm",
       plane(15.375)},
      // 1587.5 px per inch is 62.5 px per mm; inch is also the standard's default unit.
      {"-FocalLength=4.3 -FocalPlaneXResolution=1587.5 -FocalPlaneResolutionUnit=inches",
       plane(kSensorMmEquivalent)},
      {"-FocalLength=4.3 -FocalPlaneXResolution=1587.5", plane(kSensorMmEquivalent)},
      {"-FocalLength=4.3 -FocalPlaneXResolution=0.0625 -FocalPlaneResolutionUnit=um",
       plane(kSensorMmEquivalent)},
      // The width the camera recorded, not the decoded one: 4000 px / 625 px per mm = 6.4 mm.
      {"-ExifImageWidth=4000 -FocalLength=4.3 -FocalPlaneXResolution=625 "
       "-FocalPlaneResolutionUnit=mm",
       plane(kSensorMmEquivalent)},
      // No sensor size, no focal length, no absolute unit, or zeros: nothing.
      {"-FocalLength=4.3", none},
      {"-FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm", none},
      {"-FocalLength=4.3 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=None", none},
      {"-FocalLength=0 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm", none},
      {"-FocalLength=4.3 -FocalPlaneXResolution=0 -FocalPlaneResolutionUnit=mm", none},
      {"-Make=Brenvik -Model=K1", none},
      {"", none},  // no EXIF at all
  };
  int n = 0;
  for (const Case& c : cases) {
    TempPath jpeg("camera" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(test::WriteCameraJpeg(jpeg.str(), kWidth, kHeight, c.tags)) << c.tags;
    ExpectSame(ReadBothWays(jpeg.str()), c.expected, "'" + c.tags + "'");
  }
}

TEST(ExifFocalTest, TheDecodedWidthStandsInForAMissingPixelWidth) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  TempPath jpeg("width.jpg");
  ASSERT_TRUE(test::WriteCameraJpeg(jpeg.str(), kWidth, kHeight, kSensorMm));
  // Twice the pixels on the same sensor resolution: a sensor twice as wide.
  ExpectSame(ReadBothWays(jpeg.str(), 2 * kWidth),
             ExifFocalLength{kSensorMmEquivalent / 2, FocalSource::kExifFocalPlane}, "800 px");
  ExpectSame(ReadBothWays(jpeg.str(), 0), std::nullopt, "no width");
}

// Where exiftool put the parts of its EXIF block (big-endian, its default).
struct ExifLayout {
  std::size_t segment = 0;  // the APP1 marker
  std::size_t tiff = 0;     // the TIFF header, where EXIF offsets count from

  // The byte offset of the 4-byte value field of the entry with this tag and format.
  std::size_t ValueField(const std::vector<std::uint8_t>& jpeg, std::uint16_t tag,
                         std::uint16_t format) const {
    const std::uint8_t entry[] = {
        std::uint8_t(tag >> 8), std::uint8_t(tag), 0, std::uint8_t(format), 0, 0, 0, 1};
    for (std::size_t at = tiff; at + 12 <= jpeg.size(); ++at) {
      if (std::memcmp(&jpeg[at], entry, sizeof entry) == 0) return at + 8;
    }
    ADD_FAILURE() << "no entry for tag " << tag;
    return 0;
  }
};

ExifLayout Locate(const std::vector<std::uint8_t>& jpeg) {
  ExifLayout layout;
  const std::uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
  for (std::size_t at = 4; at + sizeof header <= jpeg.size(); ++at) {
    if (std::memcmp(&jpeg[at], header, sizeof header) == 0) {
      layout.segment = at - 4;
      layout.tiff = at + sizeof header;
      break;
    }
  }
  EXPECT_GT(layout.tiff, 0u) << "no EXIF segment";
  EXPECT_EQ(jpeg[layout.tiff], 'M');
  return layout;
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = std::uint8_t(value >> (24 - 8 * k));
}

TEST(ExifFocalTest, BrokenExifGivesNothingAndPrintsNothing) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  TempPath source("source.jpg");
  ASSERT_TRUE(test::WriteCameraJpeg(source.str(), kWidth, kHeight, kSensorMm));
  const std::vector<std::uint8_t> good = test::ReadFileBytes(source.str());
  const ExifLayout layout = Locate(good);
  ASSERT_GT(layout.tiff, 0u);
  const std::size_t ifd0 = layout.tiff + 4;
  const std::size_t focal = layout.ValueField(good, 0x920A, 5);
  const std::size_t exifPointer = layout.ValueField(good, 0x8769, 4);
  ASSERT_TRUE(focal != 0 && exifPointer != 0);

  struct Case {
    std::string what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"cut inside the EXIF segment", [&](auto& b) { b.resize(layout.tiff + 40); }},
      {"segment longer than the file",
       [&](auto& b) { b[layout.segment + 2] = b[layout.segment + 3] = 0xFF; }},
      {"segment shorter than its EXIF header",
       [&](auto& b) {
         b[layout.segment + 2] = 0;
         b[layout.segment + 3] = 2;
       }},
      {"unknown byte order", [&](auto& b) { b[layout.tiff] = b[layout.tiff + 1] = 'X'; }},
      {"first directory far beyond the segment", [&](auto& b) { Put32(b, ifd0, 0xFFFFFF00u); }},
      {"focal length value beyond the segment", [&](auto& b) { Put32(b, focal, 0x7FFFFFF0u); }},
      {"EXIF directory that is the first directory again",
       [&](auto& b) { Put32(b, exifPointer, 8); }},
      {"EXIF directory inside the TIFF header", [&](auto& b) { Put32(b, exifPointer, 2); }},
      {"no start of image", [&](auto& b) { b[1] = 0xD9; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    TempPath broken("broken.jpg");
    test::WriteFileBytes(broken.str(), bytes);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::optional<ExifFocalLength> got = ReadBothWays(broken.str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(got) << c.what << ": " << ShowResult(got);
    EXPECT_EQ(out + err, "") << c.what;
  }

  // Bytes of the EXIF block changed at random: never a crash, a word, or an impossible value.
  std::uint32_t state = 12345;
  const std::size_t end = layout.segment + 4 +
                          (std::size_t{good[layout.segment + 2]} << 8 | good[layout.segment + 3]) -
                          2;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> bytes = good;
    for (int k = 0; k < 1 + round % 8; ++k) {
      state = state * 1664525u + 1013904223u;
      bytes[layout.tiff + (state >> 8) % (end - layout.tiff)] = std::uint8_t(state >> 24);
    }
    const std::optional<ExifFocalLength> got = ReadExifFocalLength(bytes, kWidth);
    if (got) {
      EXPECT_TRUE(std::isfinite(got->millimetres) && got->millimetres > 0.0) << round;
      EXPECT_NE(got->source, FocalSource::kNone) << round;
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr(),
            "");
}

TEST(ExifFocalTest, TheSegmentIsFoundPastOtherSegmentsAndOnlyBeforeThePicture) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  TempPath source("source.jpg");
  ASSERT_TRUE(test::WriteCameraJpeg(source.str(), kWidth, kHeight, "-FocalLengthIn35mmFormat=35"));
  const std::vector<std::uint8_t> good = test::ReadFileBytes(source.str());
  const ExifLayout layout = Locate(good);
  ASSERT_GT(layout.segment, 0u);
  const ExifFocalLength expected{35.0 * 35 / 36, FocalSource::kExifEquivalent};

  // A comment, fill bytes and an APP1 that is not EXIF (XMP) ahead of it.
  std::vector<std::uint8_t> busy(good.begin(), good.begin() + 2);
  const std::uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x06, 'n', 'o', 't', 'e', 0xFF, 0xFF};
  busy.insert(busy.end(), std::begin(comment), std::end(comment));
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  busy.insert(busy.end(), {0xFF, 0xE1, 0x00, std::uint8_t(xmp.size() + 3)});
  busy.insert(busy.end(), xmp.begin(), xmp.end());
  busy.push_back(0);
  busy.insert(busy.end(), good.begin() + 2, good.end());
  TempPath busyPath("busy.jpg");
  test::WriteFileBytes(busyPath.str(), busy);
  ExpectSame(ReadBothWays(busyPath.str()), expected, "after other segments");

  // EXIF after the start of scan belongs to the compressed data, not to the file's header.
  std::vector<std::uint8_t> late = good;
  const std::size_t length = std::size_t{good[layout.segment + 2]} << 8 | good[layout.segment + 3];
  const std::vector<std::uint8_t> segment(good.begin() + layout.segment,
                                          good.begin() + layout.segment + 2 + length);
  late.erase(late.begin() + layout.segment, late.begin() + layout.segment + 2 + length);
  std::size_t scan = 2;
  while (scan + 1 < late.size() && !(late[scan] == 0xFF && late[scan + 1] == 0xDA)) ++scan;
  late.insert(late.begin() + scan + 2, segment.begin(), segment.end());
  TempPath latePath("late.jpg");
  test::WriteFileBytes(latePath.str(), late);
  ExpectSame(ReadBothWays(latePath.str()), std::nullopt, "after the start of scan");

  // Not JPEG files, and no file.
  for (const std::vector<std::uint8_t>& other :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0xFF},
        std::vector<std::uint8_t>{'B', 'M', 0, 0},
        std::vector<std::uint8_t>(good.begin() + layout.segment + 4, good.end())}) {
    TempPath path("other.bin");
    test::WriteFileBytes(path.str(), other);
    ExpectSame(ReadBothWays(path.str()), std::nullopt, std::to_string(other.size()) + " bytes");
  }
  EXPECT_FALSE(ReadExifFocalLengthFile("/nonexistent/photo.jpg", kWidth));
}

}  // namespace
}  // namespace korvanel

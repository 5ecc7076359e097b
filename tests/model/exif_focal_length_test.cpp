// Photographs that enter a project take the focal length their EXIF gives, in the project's
// convention (the picture's width counts as 35 mm) and within the range the Focal Length command
// allows, and remember where it came from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/raster_image.h"
#include "model/photo_fixture.h"
#include "solver/camera_model.h"
#include "support/camera_jpeg.h"

namespace korvanel {
namespace {

constexpr int kWidth = 400, kHeight = 300;
// 4.3 mm on a sensor of 400 px / 62.5 px per mm = 6.4 mm: 4.3 x 35 / 6.4 = 23.515625.
const std::string kSensorMm =
    "-FocalLength=4.3 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm";
constexpr double kSensorMmEquivalent = 23.515625;
// The EXIF 35 mm equivalent 28 mm is for a 36 mm wide frame: 28 x 35 / 36.
constexpr double kWide = 28.0 * 35 / 36;
// A sensor 35 mm wide (3500 px at 100 px per mm), where the project's value is the focal length.
const std::string kFullWidth =
    "-ExifImageWidth=3500 -FocalPlaneXResolution=100 -FocalPlaneResolutionUnit=mm";

class ExifFocalLengthTest : public test::PhotoTest {
 protected:
  std::string Camera(const std::string& name, const std::string& tags) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteCameraJpeg(path, kWidth, kHeight, tags)) << tags;
    return path;
  }

  void Add(CKorvanelDoc& doc, const std::vector<std::string>& files) {
    services.prompts.Push(files);
    doc.AddImages();
  }

  static std::vector<double> Focal(const CKorvanelDoc& doc) {
    return std::vector<double>(doc.focalLengthsMm.begin(),
                               doc.focalLengthsMm.begin() + doc.imageCount);
  }
  static auto Near(std::vector<double> expected) {
    return ::testing::Pointwise(::testing::DoubleNear(1e-9), expected);
  }
  static std::vector<FocalSource> Sources(const CKorvanelDoc& doc) {
    return std::vector<FocalSource>(doc.focalSources.begin(),
                                    doc.focalSources.begin() + doc.imageCount);
  }
};

TEST_F(ExifFocalLengthTest, ANewPhotographTakesItsExifFocalLengthWithinTheCommandsRange) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  struct Case {
    std::string tags;
    double focal;
    FocalSource source;
  };
  const Case cases[] = {
      {"-FocalLengthIn35mmFormat=28 " + kSensorMm, kWide, FocalSource::kExifEquivalent},
      {kSensorMm, kSensorMmEquivalent, FocalSource::kExifFocalPlane},
      {"-FocalLength=4.3", 50.0, FocalSource::kNone},  // no sensor size
      {"", 50.0, FocalSource::kNone},                  // no EXIF
      // The range is inclusive and holds the converted value; outside it the photograph keeps
      // the default.
      {"-FocalLength=10 " + kFullWidth, 10.0, FocalSource::kExifFocalPlane},
      {"-FocalLength=500 " + kFullWidth, 500.0, FocalSource::kExifFocalPlane},
      {"-FocalLength=9.99 " + kFullWidth, 50.0, FocalSource::kNone},
      {"-FocalLength=500.01 " + kFullWidth, 50.0, FocalSource::kNone},
      {"-FocalLengthIn35mmFormat=11", 11.0 * 35 / 36, FocalSource::kExifEquivalent},
      {"-FocalLengthIn35mmFormat=10", 50.0, FocalSource::kNone},  // 9.72 mm
      {"-FocalLengthIn35mmFormat=514", 514.0 * 35 / 36, FocalSource::kExifEquivalent},
      {"-FocalLengthIn35mmFormat=515", 50.0, FocalSource::kNone},  // 500.69 mm
      // 100 mm on the 6.4 mm sensor: 546.875 mm.
      {"-FocalLength=100 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm", 50.0,
       FocalSource::kNone},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto doc = NewProject({Camera("photo" + std::to_string(n++) + ".jpg", c.tags)});
    ASSERT_NE(doc, nullptr) << c.tags;
    ASSERT_EQ(doc->imageCount, 1);
    EXPECT_NEAR(doc->focalLengthsMm[0], c.focal, 1e-9) << c.tags;
    EXPECT_EQ(doc->focalSources[0], c.source) << c.tags;
  }
  EXPECT_TRUE(services.prompts.messages().empty());
}

// A camera whose lens of f mm draws a sensor s mm wide onto W pixels has c = W f / s pixels. The
// calculation starts from that c, whichever way the camera wrote its focal length.
TEST_F(ExifFocalLengthTest, TheCalculationStartsFromTheCamerasOwnFocalLengthInPixels) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  struct Case {
    std::string tags;
    int width;  // of the picture
    double c;   // the camera's, pixels
  };
  const Case cases[] = {
      // 28 mm on a sensor 35 mm wide (3500 px at 100 px per mm), the picture 800 px wide.
      {"-FocalLength=28 " + kFullWidth, 800, 800 * 28 / 35.0},
      // 4.3 mm on 6.4 mm.
      {kSensorMm, 400, 400 * 4.3 / 6.4},
      // Full-size pixels on the sensor, the picture scaled down to a tenth: 6.4 mm either way.
      {"-ExifImageWidth=4000 -FocalLength=4.3 -FocalPlaneXResolution=625 "
       "-FocalPlaneResolutionUnit=mm",
       400, 400 * 4.3 / 6.4},
      // The 35 mm equivalent of a 36 mm wide frame: f / s = tag / 36.
      {"-FocalLengthIn35mmFormat=28", 400, 400 * 28 / 36.0},
      {"-FocalLengthIn35mmFormat=50", 720, 1000.0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir.File("true" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(test::WriteCameraJpeg(path, c.width, c.width * 3 / 4, c.tags)) << c.tags;
    auto doc = NewProject({path});
    ASSERT_NE(doc, nullptr) << c.tags;
    ASSERT_NE(doc->focalSources[0], FocalSource::kNone) << c.tags;
    EXPECT_NEAR(FocalLengthInPixels(doc->images[0]->width(), doc->focalLengthsMm[0]), c.c, 1e-9)
        << c.tags;
  }
}

TEST_F(ExifFocalLengthTest, BrokenExifLeavesTheDefaultAndTheProjectQuiet) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  const std::string path = Camera("broken.jpg", "-FocalLengthIn35mmFormat=28");
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  // Garbage from the TIFF header on to the end of the EXIF segment; the picture stays readable.
  std::size_t exif = 0;
  while (exif + 6 < bytes.size() &&
         std::string(bytes.begin() + exif, bytes.begin() + exif + 4) != std::string("Exif")) {
    ++exif;
  }
  const std::size_t end = exif - 2 + (std::size_t{bytes[exif - 2]} << 8 | bytes[exif - 1]);
  ASSERT_LT(end, bytes.size());
  for (std::size_t k = exif + 6; k < end; ++k) bytes[k] = std::uint8_t(k * 37);
  test::WriteFileBytes(path, bytes);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto doc = NewProject({path});
  EXPECT_EQ(::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr(),
            "");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imageCount, 1);
  EXPECT_EQ(doc->focalLengthsMm[0], 50.0);
  EXPECT_EQ(doc->focalSources[0], FocalSource::kNone);
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_F(ExifFocalLengthTest, OneCameraSharesOneFocalLengthAndKeepsTheOneAlreadyThere) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  const std::string plain = Photo("plain.bmp", kWidth, kHeight);
  const std::string wide = Camera("wide.jpg", "-FocalLengthIn35mmFormat=28");
  const std::string sensor = Camera("sensor.jpg", kSensorMm);
  const std::string tele = Camera("tele.jpg", "-FocalLengthIn35mmFormat=85");

  // Into an empty project the first EXIF value goes to every photograph, before and after it.
  auto doc = NewProject({plain, wide, sensor});
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->settings.sameCamera, 1);
  EXPECT_THAT(Focal(*doc), Near({kWide, kWide, kWide}));
  EXPECT_EQ(Sources(*doc), std::vector<FocalSource>(3, FocalSource::kExifEquivalent));

  // Later photographs take the project's value, here one typed in, not their own EXIF.
  for (int k = 0; k < 3; ++k) {
    doc->focalLengthsMm[k] = 40.0;
    doc->focalSources[k] = FocalSource::kNone;
  }
  Add(*doc, {tele, plain});
  EXPECT_THAT(Focal(*doc), Near({40.0, 40.0, 40.0, 40.0, 40.0}));
  EXPECT_EQ(Sources(*doc), std::vector<FocalSource>(5, FocalSource::kNone));

  // With every photograph gone the project is empty again: EXIF counts.
  while (doc->imageCount > 0) doc->RemoveImage(1);
  Add(*doc, {sensor, tele});
  EXPECT_THAT(Focal(*doc), Near({kSensorMmEquivalent, kSensorMmEquivalent}));
  EXPECT_EQ(Sources(*doc), std::vector<FocalSource>(2, FocalSource::kExifFocalPlane));
}

TEST_F(ExifFocalLengthTest, SeveralCamerasTakeEachTheirOwnAndTheSourceMovesWithItsPhotograph) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  auto doc = NewProject({Photo("plain.bmp", kWidth, kHeight)});
  ASSERT_NE(doc, nullptr);
  doc->settings.sameCamera = 0;
  Add(*doc, {Camera("wide.jpg", "-FocalLengthIn35mmFormat=28"), Photo("b.bmp", kWidth, kHeight),
             Camera("sensor.jpg", kSensorMm)});
  EXPECT_THAT(Focal(*doc), Near({50.0, kWide, 50.0, kSensorMmEquivalent}));
  EXPECT_EQ(Sources(*doc),
            (std::vector<FocalSource>{FocalSource::kNone, FocalSource::kExifEquivalent,
                                      FocalSource::kNone, FocalSource::kExifFocalPlane}));

  doc->RemoveImage(2);
  EXPECT_THAT(Focal(*doc), Near({50.0, 50.0, kSensorMmEquivalent}));
  EXPECT_EQ(Sources(*doc), (std::vector<FocalSource>{FocalSource::kNone, FocalSource::kNone,
                                                     FocalSource::kExifFocalPlane}));
  EXPECT_EQ(doc->focalSources[3], FocalSource::kNone);  // the slot left free

  // A project opened from its file does not know where its values came from.
  ASSERT_TRUE(doc->OnSaveDocument(dir.File("p.kpf")));
  auto opened = projects.OpenProject(dir.File("p.kpf"));
  ASSERT_NE(opened, nullptr);
  EXPECT_THAT(Focal(*opened), Near({50.0, 50.0, kSensorMmEquivalent}));
  EXPECT_EQ(Sources(*opened), std::vector<FocalSource>(3, FocalSource::kNone));
}

}  // namespace
}  // namespace korvanel

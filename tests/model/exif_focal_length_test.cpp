// Photographs that enter a project take the focal length their EXIF gives, within the range the
// Focal Length command allows, and remember where it came from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/photo_fixture.h"
#include "support/camera_jpeg.h"

namespace korvanel {
namespace {

constexpr int kWidth = 400, kHeight = 300;
// 4.3 mm on a sensor of 400 px / 62.5 px per mm = 6.4 mm: 4.3 x 36 / 6.4 = 24.1875.
const std::string kSensorMm =
    "-FocalLength=4.3 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm";
constexpr double kSensorMmEquivalent = 24.1875;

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
      {"-FocalLengthIn35mmFormat=28 " + kSensorMm, 28.0, FocalSource::kExifEquivalent},
      {kSensorMm, kSensorMmEquivalent, FocalSource::kExifFocalPlane},
      {"-FocalLength=4.3", 50.0, FocalSource::kNone},  // no sensor size
      {"", 50.0, FocalSource::kNone},                  // no EXIF
      // The range is inclusive; outside it the photograph keeps the default.
      {"-FocalLengthIn35mmFormat=10", 10.0, FocalSource::kExifEquivalent},
      {"-FocalLengthIn35mmFormat=500", 500.0, FocalSource::kExifEquivalent},
      {"-FocalLengthIn35mmFormat=9", 50.0, FocalSource::kNone},
      {"-FocalLengthIn35mmFormat=501", 50.0, FocalSource::kNone},
      // 100 mm on the 6.4 mm sensor: 562.5 mm.
      {"-FocalLength=100 -FocalPlaneXResolution=62.5 -FocalPlaneResolutionUnit=mm", 50.0,
       FocalSource::kNone},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto doc = NewProject({Camera("photo" + std::to_string(n++) + ".jpg", c.tags)});
    ASSERT_NE(doc, nullptr) << c.tags;
    ASSERT_EQ(doc->imageCount, 1);
    EXPECT_DOUBLE_EQ(doc->focalLengthsMm[0], c.focal) << c.tags;
    EXPECT_EQ(doc->focalSources[0], c.source) << c.tags;
  }
  EXPECT_TRUE(services.prompts.messages().empty());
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
  EXPECT_THAT(Focal(*doc), Near({28.0, 28.0, 28.0}));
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
  EXPECT_THAT(Focal(*doc), Near({50.0, 28.0, 50.0, kSensorMmEquivalent}));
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

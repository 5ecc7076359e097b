// PNG and TIFF photographs in a project: added, saved, opened again, and refused with the usual
// message when they cannot be read. The readers themselves are tested in tests/image.
#include <gtest/gtest.h>

#include "image/raster_image.h"
#include "model/photo_fixture.h"
#include "support/png_tiff_file.h"

namespace korvanel {
namespace {

using test::PhotoTest;

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  test::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

TEST_F(PhotoTest, PngAndTiffPhotographsAreAddedSavedAndOpenedAgain) {
  // Each under the other's name too: the content decides.
  const std::string png = dir.File("front.png"), tiff = dir.File("back.tif");
  const std::string pngAsTiff = dir.File("side.tiff"), tiffAsJpeg = dir.File("roof.jpg");
  WriteFile(png, test::GradientPng(64, 48).Bytes());
  WriteFile(tiff, test::GreyTiff(64, 48).Bytes());
  WriteFile(pngAsTiff, test::GradientPng(63, 47).Bytes());
  WriteFile(tiffAsJpeg, test::GreyTiff(65, 49).Bytes());
  auto doc = NewProject({png, tiff, pngAsTiff, tiffAsJpeg});
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(services.prompts.messages().empty());
  ASSERT_EQ(doc->imageCount, 4);
  EXPECT_EQ(doc->images[0]->width(), 64);
  EXPECT_EQ(doc->images[2]->width(), 63);
  EXPECT_EQ(doc->images[3]->height(), 49);
  doc->SetPoint(1, 1, 12.5, 7.25);

  const std::string project = dir.File("house.kpf");
  ASSERT_TRUE(projects.SaveAs(*doc, project));
  projects.CloseProject(*doc);
  services.prompts.ClearRecord();

  doc = projects.OpenProject(project);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(services.prompts.messages().empty());
  ASSERT_EQ(doc->imageCount, 4);
  EXPECT_EQ(doc->imagePaths[0], png);
  EXPECT_EQ(doc->imagePaths[1], tiff);
  EXPECT_EQ(doc->imagePaths[3], tiffAsJpeg);
  // Red follows x and green y in the PNG; the TIFF's grey is 16 y + x.
  EXPECT_EQ(doc->images[0]->PixelAt(5, 9)[2], 5);
  EXPECT_EQ(doc->images[0]->PixelAt(5, 9)[1], 9);
  EXPECT_EQ(doc->images[1]->PixelAt(5, 9)[0], 16 * 9 + 5);
  EXPECT_TRUE(doc->IsPointSet(1, 1));
}

// The usual message, then the file's name and why: ours where we refuse, the library's where it
// does (its words are its own: only that there are some is checked).
TEST_F(PhotoTest, BrokenPngAndTiffPhotographsGiveTheLoadMessageAndWhy) {
  const std::vector<std::uint8_t> png = test::GradientPng(64, 48).Bytes();
  const std::vector<std::uint8_t> tiff = test::GreyTiff(64, 48).Bytes();
  test::PngFile huge = test::GradientPng(64, 48);
  huge.width = huge.height = 100000;
  test::TiffFile floats = test::GreyTiff(4, 4);
  floats.bitsPerSample = 32;
  floats.sampleFormat = 3;
  floats.strip.resize(64);
  WriteFile(dir.File("cut.png"), {png.begin(), png.begin() + png.size() / 2});
  WriteFile(dir.File("cut.tif"), {tiff.begin(), tiff.begin() + 20});
  WriteFile(dir.File("huge.png"), huge.Bytes());
  WriteFile(dir.File("floats.tif"), floats.Bytes());
  struct Case {
    const char* name;
    const char* reason;  // null: the library's
  };
  const Case cases[] = {
      {"cut.png", nullptr},
      {"cut.tif", nullptr},
      {"huge.png", "100000 x 100000 pixels, larger than the 1 GiB a photograph may take"},
      {"floats.tif", "32-bit floating-point TIFF is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.prompts.ClearRecord();
    EXPECT_EQ(NewProject({dir.File(c.name)}), nullptr);
    const std::vector<std::string> texts = services.prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string named =
        std::string("An error occured while loading the images\n\n") + c.name + ": ";
    EXPECT_EQ(texts[0].substr(0, named.size()), named);
    if (c.reason != nullptr) {
      EXPECT_EQ(texts[0].substr(named.size()), c.reason);
    } else {
      EXPECT_GT(texts[0].size(), named.size());
    }
  }
}

}  // namespace
}  // namespace korvanel

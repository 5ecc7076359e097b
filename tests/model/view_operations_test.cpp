// The project operations behind the image views' tools and commands: model distances, points
// under the next free number, the scale, and Replace Image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "image/raster_image.h"
#include "model/doc_fixture.h"
#include "model/photo_fixture.h"

namespace korvanel::test {
namespace {

// Points 1 and 2 span a 3-4-5 triangle, so they lie 5 solver units apart, and each later
// expectation scales that length or a fraction of it.
TEST_F(DocTest, ModelDistanceIsTheScaledWorldDistanceWhenItExists) {
  doc.SetWorldPoint(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.SetWorldPoint(2, 3.0, 4.0, 0.0, 0.0, 0.0, 0.0);
  doc.SetWorldPoint(3, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0);
  // Point 4 lies 1000 units out and serves only the overflow check at the end of the test.
  doc.SetWorldPoint(4, 1.0e3, 0.0, 0.0, 0.0, 0.0, 0.0);
  doc.AddLine(1, 2);
  // Without a scale line a solver unit counts 1000.
  EXPECT_EQ(doc.ModelDistance(1, 2), 5000.0);
  EXPECT_EQ(doc.ModelDistance(2, 1), 5000.0);
  EXPECT_EQ(doc.ModelDistance(1, 1), 0.0);
  // Line 1 is 250 mm: 5 solver units are 250 mm, so 0.5 are 25 mm.
  doc.scaleLine = 1;
  doc.scaleLength = 250.0;
  EXPECT_DOUBLE_EQ(*doc.ModelDistance(1, 3), 25.0);

  struct Case {
    int a, b;
    const char* why;
  };
  const Case absent[] = {
      {1, 5, "no world point 5"}, {0, 1, "no point 0"}, {1, MAX_POINT_NUMBER + 1, "beyond 5000"}};
  for (const Case& c : absent) EXPECT_FALSE(doc.ModelDistance(c.a, c.b).has_value()) << c.why;
  // A length beyond what a double holds is no length either.
  doc.scaleLength = std::numeric_limits<double>::max();
  // One unit now counts a fifth of the largest double, so 1000 units come to 200 times that
  // largest value. The product is infinite, and the result must be empty rather than infinity.
  EXPECT_FALSE(doc.ModelDistance(1, 4).has_value());
}

// Point 7 is set and deleted in photograph 2 before photograph 1 gets its first point. The answer
// 8 shows that a deleted number is not given out again and that the numbering spans the
// photographs.
TEST_F(DocTest, AddPointAtNextNumberGoesAboveTheHighestNumberEverSet) {
  UseImages(2);
  doc.SetPoint(2, 7, 1.0, 1.0);
  doc.DeletePoint(2, 7);
  // Taken after the set and the delete, so that the later difference counts the two additions
  // alone, one undo record for each.
  const std::size_t records = doc.undoStack.size();
  EXPECT_EQ(doc.AddPointAtNextNumber(1, 10.0, 20.0), 8);
  EXPECT_EQ(doc.AddPointAtNextNumber(1, 30.0, 40.0), 9);
  EXPECT_EQ(doc.highestPointNumber, 9);
  // Starting from NOT_SET makes the comparisons fail if GetPoint writes nothing.
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(1, 9, x, y);
  EXPECT_EQ(x, 30.0);
  EXPECT_EQ(y, 40.0);
  EXPECT_EQ(doc.undoStack.size(), records + 2);

  // Refused: nothing set, no record, no change to the project.
  doc.SetModifiedFlag(false);
  EXPECT_EQ(doc.AddPointAtNextNumber(1, std::nan(""), 5.0), 0);
  EXPECT_EQ(doc.AddPointAtNextNumber(3, 5.0, 5.0), 0);  // no photograph 3
  // With the highest allowed number in use there is no next one, although most lower numbers are
  // free.
  doc.SetPoint(2, MAX_POINT_NUMBER, 1.0, 1.0);
  // The flag and the record count are taken afresh after SetPoint, so that the checks below speak
  // of the refused call alone.
  doc.SetModifiedFlag(false);
  const std::size_t full = doc.undoStack.size();
  EXPECT_EQ(doc.AddPointAtNextNumber(1, 5.0, 5.0), 0);
  EXPECT_EQ(doc.undoStack.size(), full);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocTest, SetScaleStoresOnlyAPositiveLengthOfALineAndAlwaysMarksModified) {
  UseImages(1);
  for (int p = 1; p <= 3; ++p) doc.SetPoint(1, p, 10.0 * p, 10.0);
  // These two lines make up the whole line list, so 2 is the last valid line number and 3 the
  // first invalid one.
  doc.AddLine(1, 2);
  doc.AddLine(2, 3);
  doc.SetModifiedFlag(false);
  doc.SetScale(2, 250.0);
  EXPECT_EQ(doc.scaleLine, 2);
  EXPECT_EQ(doc.scaleLength, 250.0);
  EXPECT_TRUE(doc.IsModified());

  struct Case {
    int line;
    std::optional<double> length;
    const char* why;
  };
  const Case refused[] = {
      {1, std::nullopt, "cancelled"},
      {1, 0.0, "zero"},
      {1, -3.0, "negative"},
      {1, std::nan(""), "not a number"},
      {1, std::numeric_limits<double>::infinity(), "infinite"},
      {0, 10.0, "no line"},
      {3, 10.0, "beyond the line list"},
  };
  for (const Case& c : refused) {
    // Each call sets the flag even when it refuses the value, so it must be cleared in every round
    // for the check to mean anything.
    doc.SetModifiedFlag(false);
    doc.SetScale(c.line, c.length);
    EXPECT_EQ(doc.scaleLine, 2) << c.why;
    EXPECT_EQ(doc.scaleLength, 250.0) << c.why;
    EXPECT_TRUE(doc.IsModified()) << c.why;
  }
  // The smallest positive double is accepted: the limit is zero itself, with no minimum length
  // above it.
  doc.SetScale(1, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(doc.scaleLine, 1);
}

// The new size comes first in the arguments, the present one second. A new width of 1000 takes
// present widths above 950, so 951 fits and 950 does not; 1049 still fits, just under 1.05 x 1000.
TEST(ReplacementFitsTest, PresentPhotographWithinFivePercentOfTheNewBoundsExcluded) {
  struct Case {
    int newWidth, newHeight, width, height;
    bool fits;
  };
  const Case cases[] = {
      {1040, 820, 1000, 800, true}, {1060, 800, 1000, 800, false},  // 1000 <= 0.95 x 1060
      {1000, 800, 950, 800, false},                                 // 950 is not above 0.95 x 1000
      {1000, 800, 951, 800, true},  {1000, 800, 1000, 760, false},  // the height by the same rule
      {1000, 800, 1049, 839, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CKorvanelDoc::ReplacementFits(c.newWidth, c.newHeight, c.width, c.height), c.fits)
        << c.newWidth << " x " << c.newHeight << " for " << c.width << " x " << c.height;
  }
}

// Photograph 1 is 1000 x 800, photograph 2 1045 x 800.
class ReplaceImageTest : public PhotoTest {
 protected:
  // The two widths differ by less than 5 %, so one new picture can suit both photographs or just
  // one of them. Flag and prompt record are cleared last, so that the tests see only what Replace
  // Image does.
  void SetUp() override {
    doc = NewProject({Photo("one.bmp", 1000, 800), Photo("two.bmp", 1045, 800)});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->imageCount, 2);
    doc->SetPoint(1, 1, 10, 10);
    doc->SetModifiedFlag(false);
    services.prompts.ClearRecord();
  }
  // Replace Image on photograph `image` with the file `path` chosen.
  bool Replace(int image, const std::string& path) {
    // Clearing first means that messages and dialogs read after the call belong to this attempt
    // only.
    services.prompts.ClearRecord();
    services.prompts.Push(std::vector<std::string>{path});
    return doc->ReplaceImage(image);
  }
  CKorvanelDoc* doc = nullptr;
};

TEST_F(ReplaceImageTest, TheNewPictureMustFitThePhotographAndTheProjectsSizeRule) {
  const std::string differentSize =
      "Error: trying to replace an image with another image with a different size.";
  // The file exists and has a picture's extension, so the failure comes from its content.
  WriteText(dir.File("broken.bmp"), "not a picture");
  struct Case {
    int image;
    std::string path;
    std::string message;
  };
  // A picture must pass against every photograph, not just the one replaced. Width 960 allows 912
  // to 1008, which takes 1000 but not 1045; width 1090 starts at 1035.5, which takes 1045 but not
  // 1000.
  const Case refused[] = {
      {1, Photo("wide.bmp", 1060, 800), differentSize},
      {1, dir.File("broken.bmp"),
       "An error occured while loading the image.\n\nbroken.bmp: not a picture file"},
      // Within 5 % of photograph 1, but photograph 2 (1045) leaves the rule of 960.
      {1, Photo("narrow.bmp", 960, 800), differentSize},
      // Within 5 % of photograph 2 (1045), outside the rule of photograph 1.
      {2, Photo("far.bmp", 1090, 800), differentSize},
  };
  for (const Case& c : refused) {
    // Comparing the address shows that the very same picture object stays in place after a
    // refusal.
    const RasterImage* before = doc->images[c.image - 1].get();
    EXPECT_FALSE(Replace(c.image, c.path)) << c.path;
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{c.message}) << c.path;
    EXPECT_EQ(doc->images[c.image - 1].get(), before) << c.path;
    EXPECT_NE(doc->imagePaths[c.image - 1], c.path);
    EXPECT_FALSE(doc->IsModified()) << c.path;
  }

  // Width 1040 allows 988 to 1092 and height 820 allows 779 to 861, so both photographs fit.
  const std::string good = Photo("good.bmp", 1040, 820);
  ASSERT_TRUE(Replace(1, good));
  EXPECT_TRUE(services.prompts.messages().empty());
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& dialog = services.prompts.fileDialogs().front();
  EXPECT_EQ(dialog.title, "Replace the current image");
  EXPECT_EQ(dialog.filter,
            "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||");
  EXPECT_FALSE(dialog.multiSelect);
  EXPECT_EQ(doc->images[0]->width(), 1040);
  EXPECT_EQ(doc->imagePaths[0], good);
  EXPECT_TRUE(doc->IsPointSet(1, 1));  // the marks stay
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ReplaceImageTest, NothingIsAskedWithoutThePhotographAndACancelChangesNothing) {
  // The project has photographs 1 and 2, so these are the numbers just outside on either side. The
  // call must return before it opens a dialog.
  for (const int image : {0, 3}) EXPECT_FALSE(doc->ReplaceImage(image)) << image;
  EXPECT_TRUE(services.prompts.fileDialogs().empty());
  // No answer was queued in the prompts, unlike in Replace, and the dialog therefore ends without
  // a file.
  EXPECT_FALSE(doc->ReplaceImage(1));  // the dialog is cancelled
  EXPECT_EQ(services.prompts.fileDialogs().size(), 1u);
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_EQ(doc->imagePaths[0], dir.File("one.bmp"));
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
}  // namespace korvanel::test

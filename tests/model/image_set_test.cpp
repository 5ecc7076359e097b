/*
 * Exercises how photographs enter, leave and are described by a project: choosing them for a new
 * project, adding, replacing and removing them, and the window titles and tiling that follow. A
 * test queues its answers in services.prompts before the call that asks for them, then reads the
 * recorded dialogs and messages back, and ClearRecord keeps one step's record out of the next.
 * Photograph and point numbers passed to the document's methods start at 1, while arrays such as
 * images, imagePaths and cameras start at 0, so many checks shift by one.
 */
#include <gtest/gtest.h>

#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "image/raster_image.h"
#include "image/raster_layout.h"
#include "model/photo_fixture.h"
#include "support/png_tiff_file.h"

namespace korvanel {
namespace {

using test::PhotoTest;

// Compared exactly as the start of the message; a blank line, the bare file name and the reader's
// reason follow it.
constexpr const char* kLoadError = "An error occured while loading the images";

// Lets a test tell by width which photograph sits in which slot. A slot below imageCount without a
// raster gives -1, so a gap shows up as a failed comparison instead of a null dereference.
std::vector<int> Widths(const CKorvanelDoc& doc) {
  std::vector<int> widths;
  for (int i = 0; i < doc.imageCount; ++i) {
    widths.push_back(doc.images[i] ? doc.images[i]->width() : -1);
  }
  return widths;
}

TEST_F(PhotoTest, NewProjectAsksForPhotographsAndIsAbandonedWithoutThem) {
  EXPECT_EQ(projects.NewProject(), nullptr);  // the dialog is cancelled
  // An assertion that stops the test, because the next line takes element 0 of this list.
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& dialog = services.prompts.fileDialogs()[0];
  EXPECT_EQ(dialog.title, "Add images to the project");
  EXPECT_EQ(dialog.filter,
            "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||");
  EXPECT_EQ(dialog.initialName, "*.bmp;*.jpg;*.png;*.tif;*.tiff");
  EXPECT_EQ(dialog.defaultExtension, ".bmp");
  EXPECT_TRUE(dialog.multiSelect);
  EXPECT_TRUE(dialog.hideReadOnly);
  EXPECT_FALSE(dialog.overwritePrompt);
  EXPECT_TRUE(services.prompts.messages().empty());
  // The window opened with the abandoned project is gone again.
  EXPECT_TRUE(services.windows.views().empty());

  // A file that cannot be read leaves no photograph either.
  test::WriteText(dir.File("notes.bmp"), "not a picture");
  EXPECT_EQ(NewProject({dir.File("notes.bmp")}), nullptr);
  EXPECT_EQ(
      services.prompts.MessageTexts(),
      std::vector<std::string>{std::string(kLoadError) + "\n\nnotes.bmp: not a picture file"});
  EXPECT_TRUE(services.windows.views().empty());
}

TEST_F(PhotoTest, SizeRuleAcceptsFivePercentEitherWayBoundsIncluded) {
  struct Case {
    int width, height;
    bool kept;
  };
  // Five percent of 640 x 480 is 32 and 24, so widths 608 to 672 and heights 456 to 504 pass. The
  // rows with 607, 673, 455 and 505 miss by one pixel in one dimension while the other matches
  // exactly, which shows that each dimension is tested on its own.
  const Case cases[] = {
      {640, 480, true},  {608, 456, true},  {672, 504, true},  {650, 490, true},  {607, 480, false},
      {673, 480, false}, {640, 455, false}, {640, 505, false}, {700, 480, false}, {0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CKorvanelDoc::SameSizeRule(c.width, c.height, 640, 480), c.kept)
        << c.width << " x " << c.height;
  }
}

TEST_F(PhotoTest, PhotographsOfAnotherSizeAreReportedOnceAfterTheOthers) {
  // Against the 64 x 48 of a.bmp, 65 x 49 lies within the five percent (up to 67.2 x 50.4) and 70
  // x 48 does not. The good d.bmp comes after the refused one to show that a wrong size does not
  // end the adding.
  const std::string a = Photo("a.bmp", 64, 48), b = Photo("b.bmp", 65, 49),
                    c = Photo("c.bmp", 70, 48), d = Photo("d.bmp", 64, 48);
  auto doc = NewProject({a, b, c, d});
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imageCount, 3);
  EXPECT_EQ(Widths(*doc), (std::vector<int>{64, 65, 64}));
  EXPECT_EQ(doc->imagePaths[1], b);
  EXPECT_EQ(doc->imagePaths[2], d);
  // d.bmp was the fourth file offered but closed the gap c.bmp would have left, so the fourth slot
  // must hold nothing.
  EXPECT_EQ(doc->imagePaths[3], "");
  EXPECT_EQ(doc->images[3], nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{CKorvanelDoc::kDifferentSizesMessage});
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), "Untitled");
  EXPECT_EQ(Titles(*doc),
            (std::vector<std::string>{"Untitled - a.bmp - 100%", "Untitled - b.bmp - 100%",
                                      "Untitled - d.bmp - 100%"}));
  EXPECT_GE(services.windows.tileCount(), 1);
}

TEST_F(PhotoTest, AddImagesThatAddNothingLeaveTheProjectUnmodified) {
  const std::string a = Photo("a.bmp", 64, 48), big = Photo("big.bmp", 128, 96);
  auto doc = NewProject({a});
  ASSERT_NE(doc, nullptr);
  // A new project starts out modified, so the flag is cleared first; otherwise the check after
  // AddImages could not tell who set it.
  doc->SetModifiedFlag(false);
  services.prompts.Push(std::vector<std::string>{big});
  doc->AddImages();
  EXPECT_EQ(doc->imageCount, 1);
  EXPECT_EQ(services.prompts.MessageTexts().back(), CKorvanelDoc::kDifferentSizesMessage);
  EXPECT_FALSE(doc->IsModified());
  // The counterpart: a photograph that is kept does set the flag.
  services.prompts.Push(std::vector<std::string>{Photo("b.bmp", 64, 48)});
  doc->AddImages();
  EXPECT_EQ(doc->imageCount, 2);
  EXPECT_TRUE(doc->IsModified());
}

// The message names the file and the reader's reason; what was not added is kept with why, the
// files after the unreadable one as not tried.
TEST_F(PhotoTest, AFileThatCannotBeReadStopsTheRestOfTheSelection) {
  // The two files after the unreadable one are good photographs, so only the stop itself can keep
  // them out.
  const std::string a = Photo("a.bmp", 64, 48), c = Photo("c.bmp", 64, 48);
  const std::string d = Photo("d.bmp", 64, 48);
  // Three signature bytes of a JPEG and eight characters make the length 11. The signature gets
  // the file as far as libjpeg, unlike plain text, which is refused as no picture file.
  test::WriteText(dir.File("b.jpg"), std::string("\xFF\xD8\xFF garbage", 11));
  auto doc = NewProject({a, dir.File("b.jpg"), c, d});
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imageCount, 1);
  EXPECT_EQ(doc->images[1], nullptr);
  EXPECT_EQ(doc->imagePaths[1], "");
  const std::vector<std::string> texts = services.prompts.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string named = std::string(kLoadError) + "\n\nb.jpg: ";
  EXPECT_EQ(texts[0].substr(0, named.size()), named);
  // The wording belongs to libjpeg, so it is cut out of the message instead of being spelled out
  // here, and must then equal the reason stored with the refused file.
  const std::string reason = texts[0].substr(named.size());  // libjpeg's words
  EXPECT_FALSE(reason.empty());
  const std::string notTried =
      "not tried: adding stops at the first photograph that cannot be read";
  ASSERT_EQ(doc->refusedPhotographs.size(), 3u);
  EXPECT_EQ(doc->refusedPhotographs[0].path, dir.File("b.jpg"));
  EXPECT_EQ(doc->refusedPhotographs[0].reason, reason);
  EXPECT_EQ(doc->refusedPhotographs[1].path, c);
  EXPECT_EQ(doc->refusedPhotographs[1].reason, notTried);
  EXPECT_EQ(doc->refusedPhotographs[2].path, d);
  EXPECT_EQ(doc->refusedPhotographs[2].reason, notTried);
  // The one photograph went into the window that was there before; its title names it now.
  EXPECT_EQ(Titles(*doc), std::vector<std::string>{"Untitled - a.bmp - 100%"});
}

TEST_F(PhotoTest, AProjectHoldsAtMostOneHundredPhotographs) {
  const std::string a = Photo("a.bmp", 16, 12);
  // The same path may be given many times; each entry becomes a photograph of its own.
  auto doc = NewProject(std::vector<std::string>(95, a));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->imageCount, 95);
  // 95 and 10 would make 105. The first five are taken and the rest are dropped without a message.
  services.prompts.Push(std::vector<std::string>(10, a));
  doc->AddImages();
  EXPECT_EQ(doc->imageCount, 100);
  EXPECT_EQ(ImageViews(*doc).size(), 100u);
  EXPECT_EQ(ImageViews(*doc).back()->imageNumber, 100);
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_F(PhotoTest, PhotographsBeyondTheProjectsBudgetAreRefusedBeforeAnyIsLoaded) {
  // The header of a picture of 18 900 x 18 900, 1.07 GB of raster: five are more than the 4 GiB
  // a project's photographs may take together.
  const std::string a = Photo("a.bmp", 64, 48), huge = dir.File("huge.png");
  test::PngFile header = test::GradientPng(2, 2);
  // Only the size fields grow; the picture data remain those of 2 x 2 pixels. The budget therefore
  // has to be judged by the size the header claims. Five such rasters come to about 5.36 GB
  // against 4.29 GB (4 GiB), while four would be about 4.28 GB.
  header.width = header.height = 18900;
  test::WriteBytes(huge, header.Bytes());
  // The selection is refused as a whole: a.bmp would fit by itself but is not kept either.
  EXPECT_EQ(NewProject({a, huge, huge, huge, huge, huge}), nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});

  auto doc = NewProject({a});
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag(false);
  services.prompts.ClearRecord();
  services.prompts.Push(std::vector<std::string>{a, huge, huge, huge, huge, huge});
  doc->AddImages();
  EXPECT_EQ(doc->imageCount, 1);
  EXPECT_EQ(doc->images[1], nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
  // Exactly one 64 x 48 raster stays booked, so the refused selection leaves nothing behind in the
  // budget, not even for the a.bmp at its head.
  EXPECT_EQ(doc->rasterBudget.used(), RasterBytes(64, 48));
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(PhotoTest, TheBudgetFollowsThePhotographsInAndOut) {
  auto doc = NewProject({Photo("a.bmp", 64, 48), Photo("b.bmp", 64, 48)});
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->rasterBudget.used(), 2 * RasterBytes(64, 48));
  services.prompts.Push(std::vector<std::string>{Photo("c.bmp", 66, 50)});
  ASSERT_TRUE(doc->ReplaceImage(1));
  // A replacement gives back the old raster's bytes and books the new one's, so photograph 1 now
  // counts as 66 x 50.
  EXPECT_EQ(doc->rasterBudget.used(), RasterBytes(66, 50) + RasterBytes(64, 48));
  test::WriteText(dir.File("broken.bmp"), "not a picture");
  services.prompts.Push(std::vector<std::string>{dir.File("broken.bmp")});
  // A failed replacement leaves the old photograph and its booking as they were.
  EXPECT_FALSE(doc->ReplaceImage(2));
  EXPECT_EQ(doc->rasterBudget.used(), RasterBytes(66, 50) + RasterBytes(64, 48));
  doc->RemoveImage(1);
  EXPECT_EQ(doc->rasterBudget.used(), RasterBytes(64, 48));
}

TEST_F(PhotoTest, APhotographWithoutAWindowStaysInTheProject) {
  const std::string a = Photo("a.bmp", 16, 12);
  auto doc = NewProject({a});
  ASSERT_NE(doc, nullptr);
  // Two photographs are added and the first window asked for fails, so three photographs end up
  // with two views, counting the one from the new project.
  services.windows.FailNextOpens(1);
  services.prompts.Push(std::vector<std::string>{a, a});
  doc->AddImages();
  EXPECT_EQ(doc->imageCount, 3);
  EXPECT_EQ(ImageViews(*doc).size(), 2u);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{CKorvanelDoc::kNoWindowMessage});
}

TEST_F(PhotoTest, ThePhotographsStayAsTheyAreWhileCalculating) {
  const std::string a = Photo("a.bmp", 16, 12);
  auto doc = NewProject({a, a});
  ASSERT_NE(doc, nullptr);
  for (int p = 1; p <= 12; ++p) {
    doc->SetPoint(1, p, p, p % 5);
    doc->SetPoint(2, p, p + 0.5, p % 5);
  }
  bool checked = false;
  services.pump.SetCallback([&] {
    // The pump may call back repeatedly; the checks run on the first call only.
    if (checked) return;
    checked = true;
    // Even after Stop the calculation's command is still on the stack.
    doc->StopCalculation();
    doc->SetModifiedFlag(false);
    services.prompts.ClearRecord();
    CommandState state;
    // The return value says that the command belongs to the image set, and state.enabled whether
    // it can run now. During a calculation it is therefore claimed but disabled, and carrying it
    // out opens no dialog.
    EXPECT_TRUE(doc->OnUpdateImageSetCommand(cmd::kAddImages, state));
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(doc->OnImageSetCommand(cmd::kAddImages));
    doc->RemoveImage(1);
    EXPECT_TRUE(services.prompts.fileDialogs().empty());
    EXPECT_EQ(doc->imageCount, 2);
    // RemoveImage otherwise empties the undo history even for a number out of range, so a history
    // that survives shows that the call was turned away at once.
    EXPECT_TRUE(doc->CanUndo());
    EXPECT_FALSE(doc->IsModified());
  });
  doc->Calculate();
  // Had the calculation finished without pumping messages, none of the checks above would have
  // run; this makes that a failure.
  ASSERT_TRUE(checked);

  CommandState state;
  EXPECT_TRUE(doc->OnUpdateImageSetCommand(cmd::kAddImages, state));
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(doc->OnUpdateImageSetCommand(cmd::kUndo, state));
}

// Four photographs told apart by their widths, with everything that belongs to a photograph.
class RemoveImageTest : public PhotoTest {
 protected:
  void SetUp() override {
    // Widths alone leave the first and fourth alike at 40; the height of 31 tells the fourth
    // apart.
    doc = NewProject({Photo("p1.bmp", 40, 30), Photo("p2.bmp", 41, 30), Photo("p3.bmp", 42, 30),
                      Photo("p4.bmp", 40, 31)});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->imageCount, 4);
    for (int i = 1; i <= 4; ++i) {
      // Each value is derived from the photograph's number, so after a removal it tells where it
      // came from. Point i is marked on photograph i alone, point 7 on all four.
      doc->SetPoint(i, i, 10.0 * i, 20.0 * i);
      doc->SetPoint(i, 7, i, -i);
      doc->focalLengthsMm[i - 1] = 30.0 + i;
      doc->cameras[i - 1].alpha = i;
      doc->cameraSigmas[i - 1].alpha = 0.1 * i;
    }
    // Polygons in list order: owners 4, 1, 2, 3.
    for (int owner : {4, 1, 2, 3}) doc->AddPolygon(owner, {owner, 7, owner, 7});
    // The line, the scale line and the world point belong to no photograph, so a removal must
    // leave them alone. worldPoints[6] is point 7.
    doc->AddLine(1, 7);
    doc->scaleLine = 1;
    doc->worldPoints[6].x = 5.0;
    doc->SetModifiedFlag(false);
  }

  CKorvanelDoc* doc = nullptr;
};

TEST_F(RemoveImageTest, LaterPhotographsMoveDownWithEverythingThatBelongsToThem) {
  const int generation = doc->numberingGeneration();
  doc->RemoveImage(2);

  EXPECT_EQ(doc->imageCount, 3);
  EXPECT_EQ(Widths(*doc), (std::vector<int>{40, 42, 40}));
  EXPECT_EQ(doc->images[2]->height(), 31);
  EXPECT_EQ(doc->imagePaths[1], dir.File("p3.bmp"));
  EXPECT_EQ(doc->imagePaths[2], dir.File("p4.bmp"));
  for (int i = 1; i <= 3; ++i) {
    // With photograph 2 gone, the new numbers 1, 2 and 3 stand for the old 1, 3 and 4.
    const int old = i == 1 ? 1 : i + 1;
    double x = 0, y = 0;
    doc->GetPoint(i, old, x, y);
    EXPECT_EQ(x, 10.0 * old) << "photograph " << i;
    EXPECT_EQ(y, 20.0 * old);
    doc->GetPoint(i, 7, x, y);
    EXPECT_EQ(x, old);
    EXPECT_EQ(doc->focalLengthsMm[i - 1], 30.0 + old);
    EXPECT_EQ(doc->cameras[i - 1].alpha, old);
    // Exact equality holds because SetUp computed the value with the same multiplication.
    EXPECT_EQ(doc->cameraSigmas[i - 1].alpha, 0.1 * old);
  }
  // Photograph 2 is now the old 3, which never had point 2; a mark here would be left over from
  // the removed one.
  EXPECT_FALSE(doc->IsPointSet(2, 2));
  // The freed slot is empty: no raster, no marks, no camera.
  EXPECT_EQ(doc->images[3], nullptr);
  EXPECT_EQ(doc->imagePaths[3], "");
  // The marks count photographs from 1 and cameras from 0, so 4 here and 3 below mean the same
  // freed slot.
  EXPECT_EQ(doc->marks.At(4, 7).x, NOT_SET);
  EXPECT_FALSE(doc->cameras[3].IsSolved());

  // Owner 1 stays in place; owners 3 and 4 follow their photographs to the end; 2 is gone.
  ASSERT_EQ(doc->polygonCount, 3);
  int owner = 0;
  std::array<int, 4> corners{};
  std::vector<int> owners, firstCorners;
  for (int k = 1; k <= 3; ++k) {
    doc->GetPolygon(k, owner, corners);
    owners.push_back(owner);
    firstCorners.push_back(corners[0]);
  }
  EXPECT_EQ(owners, (std::vector<int>{1, 2, 3}));
  // Corners are point numbers and do not change with the photographs. The first corner therefore
  // still names the old owner, 1, 3 or 4, beside the new owner numbers 1, 2 and 3.
  EXPECT_EQ(firstCorners, (std::vector<int>{1, 3, 4}));

  EXPECT_EQ(doc->lineCount, 1);
  EXPECT_EQ(doc->scaleLine, 1);
  EXPECT_EQ(doc->worldPoints[6].x, 5.0);
  EXPECT_EQ(doc->GetHighestPointNumber(), 7);
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_GT(doc->numberingGeneration(), generation);
}

TEST_F(RemoveImageTest, ClosingTheWindowRenumbersTheRemainingViews) {
  std::vector<ImageViewBase*> views = ImageViews(*doc);
  ASSERT_EQ(views.size(), 4u);
  doc->RemoveImage(2);
  // RemoveImage leaves the window open, so closing it is a separate step here. The views are
  // fetched again afterwards because the old list still holds the closed one.
  services.windows.CloseWindow(views[1]);
  views = ImageViews(*doc);
  ASSERT_EQ(views.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(views[k]->imageNumber, k + 1);
  EXPECT_EQ(Titles(*doc),
            (std::vector<std::string>{"Untitled - p1.bmp - 100%", "Untitled - p3.bmp - 100%",
                                      "Untitled - p4.bmp - 100%"}));
}

TEST_F(RemoveImageTest, NumbersOutOfRangeOnlyEmptyTheUndoHistory) {
  for (int image : {0, 5, -1}) {
    // Gives the undo history something to lose before each call.
    doc->SetPoint(1, 9, 1.0, 1.0);
    doc->SetModifiedFlag(false);
    doc->RemoveImage(image);
    EXPECT_EQ(doc->imageCount, 4);
    EXPECT_EQ(doc->polygonCount, 4);
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(doc->IsModified());
  }
  for (int left = 3; left >= 0; --left) {
    // Number 1 is a different photograph each time, since the others move down; the polygons go
    // with their owners until none is left.
    doc->RemoveImage(1);
    EXPECT_EQ(doc->imageCount, left);
  }
  EXPECT_EQ(doc->polygonCount, 0);
  EXPECT_FALSE(doc->cameras[0].IsSolved());
}

TEST_F(PhotoTest, TitlesNameProjectPhotographAndZoomPerWindowKind) {
  auto doc = NewProject({Photo("front.bmp", 16, 12), Photo("back.bmp", 16, 12)});
  ASSERT_NE(doc, nullptr);
  doc->SetPathName(dir.File("house.kpf"), false);
  // A project written on Windows names its photographs with backslashes.
  doc->imagePaths[0] = "C:\\survey\\front.jpg";
  ASSERT_TRUE(services.windows.OpenWindow(*doc, ViewKind::Table));
  ASSERT_TRUE(services.windows.OpenWindow(*doc, ViewKind::ThreeD));
  std::vector<ImageViewBase*> views = ImageViews(*doc);
  ASSERT_EQ(views.size(), 2u);
  views[0]->zoom = 0.5;
  doc->RefreshTitles();
  const std::vector<std::string> before = Titles(*doc);
  EXPECT_EQ(before,
            (std::vector<std::string>{"house.kpf - front.jpg - 50%", "house.kpf - back.bmp - 100%",
                                      "house.kpf - Table Viewer", "house.kpf - 3D Viewer"}));

  // Only the window whose zoom changed gets another title; 12.5 % rounds to even.
  views[1]->zoom = 0.125;
  doc->RefreshTitles();
  std::vector<std::string> after = Titles(*doc);
  EXPECT_EQ(after[1], "house.kpf - back.bmp - 12%");
  // With the one expected change put back, a single comparison proves the other titles unchanged.
  after[1] = before[1];
  EXPECT_EQ(after, before);
}

// Counts the fits that a new project asks of its image views.
class FittingView : public ImageViewBase {
 public:
  // Leaves the zoom alone, so the title checked at the end still reads 100%.
  void ZoomToFit() override { ++fits; }
  int fits = 0;
};

TEST_F(PhotoTest, ANewProjectIsTiledAndFittedAndKeepsATitleItAlreadyHas) {
  services.windows.SetFactory([](ViewKind kind) -> std::unique_ptr<View> {
    if (kind == ViewKind::Image) return std::make_unique<FittingView>();
    return std::make_unique<View>(kind);
  });
  const std::string a = Photo("a.bmp", 16, 12);
  CKorvanelDoc doc(services.Get());
  doc.SetTitle("survey");
  // This window is open before any photograph is loaded, and the first photograph goes into it.
  ASSERT_TRUE(services.windows.OpenWindow(doc, ViewKind::Image));
  services.prompts.Push(std::vector<std::string>{a, a});
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetTitle(), "survey");
  EXPECT_EQ(services.windows.tileCount(), 1);
  for (ImageViewBase* view : ImageViews(doc)) {
    // The cast holds because the factory makes every image view a FittingView.
    EXPECT_EQ(static_cast<FittingView*>(view)->fits, 1);
  }
  EXPECT_EQ(Titles(doc)[0], "survey - a.bmp - 100%");
  // The document is a local variable, so its windows are closed before it goes out of scope.
  services.windows.CloseAll();
}

}  // namespace
}  // namespace korvanel

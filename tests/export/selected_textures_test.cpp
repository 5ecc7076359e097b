/*
 * Exercises the export of selected polygons' textures as a numbered series of JPEG files. One
 * entry point asks for the name through the file dialog, the other takes a path, and in both cases
 * the name serves only as the stem for the numbers. The fixture prepares five polygons, then each
 * export test checks the returned status, the messages recorded by the prompts and the files left
 * in the temporary directory. The last tests call the message and naming helpers directly.
 */
#include "export/selected_textures.h"
#include "export/texture_files.h"

#include <fstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "framework/out_of_memory.h"
#include "support/file_size_limit.h"

namespace korvanel::test {
namespace {

class SelectedTexturesTest : public ExportTest {
 protected:
  // Five squares on a solved photograph, 16 x 16 textures.
  void SetUp() override {
    image = AddSolvedPhotograph();
    // The squares become polygons 1 to 5, so the next square a test adds is polygon 6. The second
    // argument runs 1, 5, 9, 13, 17, below the 31 and 41 used later.
    for (int n = 0; n < 5; ++n) AddSquare(image, 1 + 4 * n, 5 + n);
    doc.settings.textureWidth = doc.settings.textureHeight = 16;
  }
  int image = 0;
  std::string path = dir.File("roof.jpg");
};

TEST_F(SelectedTexturesTest, NumbersFollowTheSelectedPolygonsNotTheirNumbers) {
  services.prompts.Push(path);
  // The selection is unordered, repeats 5 and names two polygons that do not exist. Numbers follow
  // ascending polygon order with the repeat dropped, and 0 takes no number, or the series would
  // not start at 0000.
  EXPECT_EQ(ExportSelectedTextures(doc, {5, 2, 5, 0, 9}), ExportStatus::kDone);
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& request = services.prompts.fileDialogs()[0];
  EXPECT_EQ(request.title, "Export selected textures");
  EXPECT_EQ(request.filter, "JPEG Files (*.jpg)|*.jpg||");
  EXPECT_EQ(request.initialName, "*.jpg");
  EXPECT_EQ(request.defaultExtension, ".jpg");
  EXPECT_TRUE(request.hideReadOnly);
  EXPECT_TRUE(request.overwritePrompt);
  // The chosen name itself is never written.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"roof0000.jpg", "roof0001.jpg"}));
  EXPECT_TRUE(services.prompts.messages().empty());
  // roof0001.jpg is polygon 5's texture: the same file as its own export.
  ASSERT_EQ(ExportSelectedTexturesToPath(doc, {5}, dir.File("five.jpg")), ExportStatus::kDone);
  EXPECT_TRUE(ReadFile(dir.File("roof0001.jpg")) == ReadFile(dir.File("five0000.jpg")));
  // Guards against a series that writes the same picture under each number.
  EXPECT_TRUE(ReadFile(dir.File("roof0000.jpg")) != ReadFile(dir.File("five0000.jpg")));
}

// Nothing to write is refused before the dialog, as the model exports refuse.
TEST_F(SelectedTexturesTest, NothingSelectedOrCancelledWritesNothing) {
  EXPECT_EQ(ExportSelectedTextures(doc, {}), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kNoTexturesToExportMessage});
  EXPECT_TRUE(services.prompts.fileDialogs().empty()) << "no dialog before the refusal";
  // Polygons that give no texture are nothing selected either.
  const int unsolved = AddSolvedPhotograph();
  doc.cameras[unsolved - 1].alpha = NOT_SET;
  const int polygon = AddSquare(unsolved, 31, 5);
  services.prompts.ClearRecord();
  // Polygon 6 exists but its camera is unsolved, and 99 does not exist, so neither gives a
  // texture.
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {polygon, 99}, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kNoTexturesToExportMessage});
  // An empty answer stands for a cancelled dialog.
  services.prompts.Push(std::nullopt);
  EXPECT_EQ(ExportSelectedTextures(doc, {1}), ExportStatus::kCancelled);
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(SelectedTexturesTest, PolygonWithoutSolvedCameraLeavesAGapAndOthersComeFromTheirOwner) {
  const int second = AddSolvedPhotograph();
  doc.cameras[second - 1].alpha = NOT_SET;
  AddSquare(second, 31, 5);  // polygon 6, camera not solved
  const int third = AddSolvedPhotograph(640, 480, 200);
  AddSquare(third, 41, 5);  // polygon 7, its own photograph and camera
  // Polygon 6 holds the second place in the selection and keeps number 1 although no file is
  // written for it. Polygon 7 therefore gets 0002, unlike a nonexistent polygon, which uses up no
  // number.
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1, 6, 7}, path), ExportStatus::kDone);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"roof0000.jpg", "roof0002.jpg"}));
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("roof0002.jpg")));
  EXPECT_EQ(texture.width(), 16);
}

TEST_F(SelectedTexturesTest, ExistingNumberedFilesAreReplaced) {
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the export. It is no JPEG, so a successful load below proves the replacement.
  std::ofstream(dir.File("roof0000.jpg")) << "old";
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {3}, path), ExportStatus::kDone);
  RasterImage texture(1, 1);
  EXPECT_TRUE(texture.LoadFromPath(dir.File("roof0000.jpg")));
}

TEST_F(SelectedTexturesTest, FilesThatCannotBeWrittenAreListedOnceAtTheEnd) {
  // A directory occupying the second name makes just that write fail; the files before and after
  // it must still appear.
  std::filesystem::create_directory(dir.File("roof0001.jpg"));
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1, 2, 3}, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{"These texture files could not be written:\n" +
                                     dir.File("roof0001.jpg")});
  EXPECT_TRUE(Exists(dir.File("roof0000.jpg")));
  EXPECT_TRUE(Exists(dir.File("roof0002.jpg")));

  services.prompts.ClearRecord();
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1}, dir.File("missing/roof.jpg")),
            ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{"These texture files could not be written:\n" +
                                     dir.File("missing/roof0000.jpg")});
}

// On a full disk the series replaces nothing: every older file stays, and every file of the
// series is listed, since none was written. (Before, each file it rewrote was gone.)
TEST_F(SelectedTexturesTest, AFullDiskReplacesNoneOfTheSeries) {
  const std::vector<std::string> names = {"roof0000.jpg", "roof0001.jpg", "roof0002.jpg"};
  for (const std::string& name : names) std::ofstream(dir.File(name)) << "older";
  {
    // The limit lasts until the end of this block, so the same export can succeed further down.
    const FileSizeLimit limit(500);  // less than any of the JPEGs
    EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1, 2, 4}, path), ExportStatus::kFailed);
  }
  EXPECT_EQ(
      services.prompts.MessageTexts(),
      std::vector<std::string>{"These texture files could not be written:\n" + dir.File(names[0]) +
                               "\n" + dir.File(names[1]) + "\n" + dir.File(names[2])});
  for (const std::string& name : names) EXPECT_EQ(ReadFile(dir.File(name)), "older") << name;
  // An exact match also shows that the failed run left no extra files behind.
  EXPECT_EQ(dir.Names(), names);

  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1, 2, 4}, path), ExportStatus::kDone);
  for (const std::string& name : names) {
    RasterImage texture(1, 1);
    EXPECT_TRUE(texture.LoadFromPath(dir.File(name))) << name;
  }
}

TEST_F(SelectedTexturesTest, LongFailureListsAreCut) {
  std::vector<std::string> paths;
  for (int n = 0; n < 13; ++n) paths.push_back(std::string("t").append(std::to_string(n)) + ".jpg");
  // Ten paths are listed and the rest counted: 13 - 10 = 3.
  EXPECT_EQ(TextureFailureMessage(paths),
            "These texture files could not be written:\nt0.jpg\nt1.jpg\nt2.jpg\nt3.jpg\nt4.jpg\n"
            "t5.jpg\nt6.jpg\nt7.jpg\nt8.jpg\nt9.jpg\n(and 3 more)");
}

TEST_F(SelectedTexturesTest, TextureSizeOfZeroReportsOutOfMemoryAndStops) {
  // The height stays 16. Two polygons are selected but a single message is expected, without the
  // list of unwritten files, so the run ends at the first failure.
  doc.settings.textureWidth = 2;
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1, 2}, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(SelectedTexturesTest, NumberingGrowsPastFourDigits) {
  // Four digits are a minimum width, and a dot in a folder name does not start an extension.
  EXPECT_EQ(NumberedTexturePath("/a/b.c/roof.jpg", 7), "/a/b.c/roof0007.jpg");
  EXPECT_EQ(NumberedTexturePath("/a/b.c/roof", 12345), "/a/b.c/roof12345.jpg");
  // Only the last extension goes: the stem house.v2 followed by 0000 reads house.v20000.
  EXPECT_EQ(NumberedTexturePath("house.v2.wrl", 0), "house.v20000.jpg");
  EXPECT_EQ(NumberedTextureName("/a/b.c/house.wrl", 10000), "house10000.jpg");
  EXPECT_EQ(NumberedTextureName("/a/.wrl", 3), "0003.jpg");
}

}  // namespace
}  // namespace korvanel::test

// Where the photographs a project names are looked for when it opens, and what the user is told
// when one cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/file_identity.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "image/raster_image.h"
#include "model/project_file_fixture.h"
#include "support/child_process.h"
#include "support/png_tiff_file.h"

namespace korvanel {
namespace {

using test::Join;

class ImageSearchTest : public test::ProjectFileTest {};

TEST_F(ImageSearchTest, PhotographsAreFoundWithoutTheirDriveOrBesideAMovedProject) {
  auto doc = FullProject();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projects.SaveAs(*doc, dir.File("house.kpf")));
  projects.CloseProject(*doc);

  // The project moves with its photographs; the old folder is gone.
  test::TempDir moved;
  for (const char* name : {"house.kpf", "a.bmp", "b.bmp"}) {
    std::filesystem::rename(dir.File(name), moved.File(name));
  }
  doc = projects.OpenProject(moved.File("house.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imagePaths[0], moved.File("a.bmp"));
  EXPECT_EQ(doc->imagePaths[1], moved.File("b.bmp"));
  EXPECT_FALSE(doc->IsModified());
  ASSERT_TRUE(projects.SaveAs(*doc, moved.File("house.kpf")));
  const std::string text = test::ReadText(moved.File("house.kpf"));
  EXPECT_NE(text.find("\r\n5\r\n" + moved.File("b.bmp") + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find(dir.path()), std::string::npos);
  projects.CloseProject(*doc);

  // Written on Windows: the file name after the last backslash is looked for beside the project;
  // a drive in front of a path that exists here is dropped.
  Photo("a.bmp", 16, 12);
  test::TempDir elsewhere;
  test::WriteText(elsewhere.File("win.kpf"),
                  Header() + Join({"0|BITMAP|2|1|5|C:\\Survey\\B.BMP\\..\\b.bmp",
                                   "0|BITMAP|2|2|5|D:" + dir.File("a.bmp")}));
  test::WriteBmp(elsewhere.File("b.bmp"), 16, 12);
  doc = projects.OpenProject(elsewhere.File("win.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imagePaths[0], elsewhere.File("b.bmp"));
  EXPECT_EQ(doc->imagePaths[1], dir.File("a.bmp"));
  EXPECT_TRUE(services.prompts.messages().empty());
}

// What the project names but is no photograph file is said to be what it is; a pipe never
// blocks the open.
TEST_F(ImageSearchTest, PhotographsThatCannotBeLoadedFailTheOpen) {
  const test::HangGuard guard;
  Photo("a.bmp", 16, 12);
  test::WriteText(dir.File("text.bmp"), "BM but not really a picture");
  std::filesystem::create_directory(dir.File("folder.bmp"));
  ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0600), 0);
  struct Case {
    std::string stored;
    std::string message;
  };
  const Case cases[] = {
      // Where it was looked for: as stored, then beside the project.
      {"/nowhere/missing.bmp",
       "Cannot find /nowhere/missing.bmp\n\nLooked for it at:\n"
       "/nowhere/missing.bmp\n" +
           dir.File("missing.bmp")},
      {"", "Cannot find "},
      // Looked for beside the project, where a folder of that name is.
      {"folder.bmp", dir.File("folder.bmp") + " is a folder, not a photograph file"},
      {dir.File("pipe.bmp"),
       dir.File("pipe.bmp") + " is a named pipe (FIFO), not a photograph file"},
      {"/dev/zero", "/dev/zero is a device, not a photograph file"},
      {dir.File("text.bmp"),
       "Error while loading " + dir.File("text.bmp") + ": a BMP file shorter than its headers"},
  };
  for (const Case& c : cases) {
    services.prompts.ClearRecord();
    test::WriteText(dir.File("p.kpf"), Header() + Join({"0|BITMAP|2|1|5|" + dir.File("a.bmp"),
                                                        "0|BITMAP|2|2|5|" + c.stored}));
    EXPECT_EQ(projects.OpenProject(dir.File("p.kpf")), nullptr) << c.stored;
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(services.windows.views().empty());
  }
}

TEST_F(ImageSearchTest, AProjectBeyondTheRasterBudgetLoadsNoPhotograph) {
  // One header of 18 900 x 18 900 pixels in 99 slots asks for 106 GB of rasters.
  Photo("a.bmp", 16, 12);
  test::PngFile header = test::GradientPng(2, 2);
  header.width = header.height = 18900;
  test::WriteBytes(dir.File("huge.png"), header.Bytes());
  std::string text = Header() + Join({"0|BITMAP|2|1|5|" + dir.File("a.bmp")});
  for (int k = 2; k <= MAX_IMAGES; ++k) {
    text += Join({"0|BITMAP|2|" + std::to_string(k) + "|5|" + dir.File("huge.png")});
  }
  test::WriteText(dir.File("p.kpf"), text);
  auto doc = std::make_unique<CKorvanelDoc>(services.Get());
  EXPECT_FALSE(doc->OnOpenDocument(dir.File("p.kpf")));
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
  for (int k = 0; k < MAX_IMAGES; ++k) EXPECT_EQ(doc->images[k], nullptr) << k + 1;
  EXPECT_EQ(doc->rasterBudget.used(), 0u);
}

TEST_F(ImageSearchTest, AMissingPhotographCanBeLocatedAndTheOthersAreLookedForThere) {
  test::TempDir gone, found;
  test::WriteBmp(found.File("a.bmp"), 16, 12);
  test::WriteBmp(found.File("b.bmp"), 16, 12);
  test::WriteBmp(found.File("c.bmp"), 16, 12);
  const std::string text = Header() + Join({"0|BITMAP|2|1|5|" + gone.File("a.bmp"),
                                            "0|BITMAP|2|2|5|" + gone.File("b.bmp"),
                                            "0|BITMAP|2|3|5|" + gone.File("c.bmp")});
  test::WriteText(dir.File("p.kpf"), text);

  // Cancel is the refusal it always was, and no dialog is shown unasked.
  EXPECT_EQ(projects.OpenProject(dir.File("p.kpf")), nullptr);
  const std::string cannot = "Cannot find " + gone.File("a.bmp") + "\n\nLooked for it at:\n" +
                             gone.File("a.bmp") + "\n" + dir.File("a.bmp");
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{cannot});
  EXPECT_EQ(services.prompts.messages().front().buttons, MessageButtons::LocateCancel);
  EXPECT_TRUE(services.prompts.fileDialogs().empty());

  // A folder chosen in its place is said to be one.
  services.prompts.ClearRecord();
  services.prompts.Push(MessageResult::Ok);
  services.prompts.Push(found.path());
  EXPECT_EQ(projects.OpenProject(dir.File("p.kpf")), nullptr);
  EXPECT_EQ(
      services.prompts.MessageTexts(),
      (std::vector<std::string>{cannot, found.path() + " is a folder, not a photograph file"}));

  // Locate... photograph 1; 2 and 3 are then found in its folder without a question.
  services.prompts.ClearRecord();
  services.prompts.Push(MessageResult::Ok);
  services.prompts.Push(found.File("a.bmp"));
  auto doc = projects.OpenProject(dir.File("p.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(services.prompts.messages().size(), 1u);
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(services.prompts.fileDialogs().front().title, "Locate a.bmp");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(doc->imagePaths[i], found.File(std::string(1, static_cast<char>('a' + i)) + ".bmp"));
  EXPECT_TRUE(doc->IsModified());  // saving keeps the new paths
  projects.CloseProject(*doc);

  // The batch tool's folders are looked in by file name, without a question.
  services.prompts.ClearRecord();
  projects.photographFolders = {gone.path(), found.path()};
  doc = projects.OpenProject(dir.File("p.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_EQ(doc->imagePaths[2], found.File("c.bmp"));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImageSearchTest, PhotographsOfAnotherSizeAreRemovedAfterLoading) {
  Photo("a.bmp", 40, 30);
  Photo("big.bmp", 80, 60);
  Photo("c.bmp", 41, 31);
  test::WriteText(
      dir.File("p.kpf"),
      Header() +
          Join({"0|BITMAP|2|1|5|" + dir.File("a.bmp"), "0|BITMAP|2|2|5|" + dir.File("big.bmp"),
                "0|BITMAP|2|3|5|" + dir.File("c.bmp"), "0|BITMAP|2|4|5|" + dir.File("big.bmp"),
                "0|IMAGEPOINT|200|1|2|3|10|4|20|5", "0|POLYGON|2|3|200|1|201|1|202|1|203|1"}));
  auto doc = projects.OpenProject(dir.File("p.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{CKorvanelDoc::kDifferentSizesMessage});
  EXPECT_EQ(doc->imageCount, 2);
  EXPECT_EQ(doc->imagePaths[1], dir.File("c.bmp"));
  EXPECT_EQ(doc->images[1]->width(), 41);
  EXPECT_TRUE(doc->IsPointSet(2, 1));
  EXPECT_EQ(doc->polygons[0].image, 2);
  EXPECT_EQ(ImageViews(*doc).size(), 2u);
  EXPECT_EQ(ImageViews(*doc)[1]->imageNumber, 2);
}

// Opened through a symbolic link in another folder, a project finds the photographs it names by
// file name beside the file itself, and they have not moved. One beside the link still comes
// first. (Before, they were looked for beside the link only: "Cannot find a.bmp".)
TEST_F(ImageSearchTest, PhotographsAreFoundBesideTheFileALinkNames) {
  Photo("a.bmp", 16, 12);
  Photo("b.bmp", 16, 12);
  test::WriteText(dir.File("house.kpf"),
                  Header() + Join({"0|BITMAP|2|1|5|a.bmp", "0|BITMAP|2|2|5|b.bmp"}));
  test::TempDir other;
  std::filesystem::create_symlink(dir.File("house.kpf"), other.File("link.kpf"));
  auto doc = projects.OpenProject(other.File("link.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(services.prompts.messages().empty());
  const std::string folder(FolderOf(FileIdentity(dir.File("house.kpf"))));
  EXPECT_EQ(doc->imagePaths[0], folder + "a.bmp");
  EXPECT_EQ(doc->imagePaths[1], folder + "b.bmp");
  EXPECT_FALSE(doc->IsModified());
  projects.CloseProject(*doc);

  test::WriteBmp(other.File("b.bmp"), 16, 12);
  doc = projects.OpenProject(other.File("link.kpf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imagePaths[0], folder + "a.bmp");
  EXPECT_EQ(doc->imagePaths[1], other.File("b.bmp"));
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
}  // namespace korvanel

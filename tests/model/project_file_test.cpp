/*
 * Takes projects through their text form and back, comparing whole texts and single fields. Tests
 * of well-formed projects save with OnSaveDocument or SaveAs, close, and open again through the
 * project list. Tests of odd or damaged texts hand a string to Read, which fills a bare document
 * from the records and leaves the photographs aside. The remaining tests look at the file system
 * around a save: temporaries, permissions, links, pipes and a write cut short. Messages pile up in
 * services.prompts from call to call, so a test that compares them exactly has to clear the record
 * first or count what came before.
 */
#include "model/project_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include "framework/project_lock.h"
#include "framework/save_temporary.h"
#include "image/raster_image.h"
#include "model/photo_fixture.h"
#include "model/project_file_fixture.h"
#include "support/child_process.h"
#include "support/comma_locale.h"
#include "support/dead_process.h"

namespace korvanel {
namespace {

using test::FolderEntries;
using test::Join;
using test::ProjectFileTest;
using test::Replace;

// The modified flag is asserted before the save, so that finding it clear afterwards can be put
// down to the save. The comparison covers the whole text and so pins number formats as well as
// order: the mark at 1234567 is written with six significant digits as 1.23457e+06, a focal length
// with six decimals as 50.000000.
TEST_F(ProjectFileTest, SaveWritesTheRecordsInTheirOrderWithCrLf) {
  auto doc = FullProject();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsModified());
  const std::string path = dir.File("house.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(path));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(test::ReadText(path), FullProjectText());
  EXPECT_TRUE(services.prompts.messages().empty());

  // A project without photographs writes no default records: the header is followed directly by
  // EOF.
  CKorvanelDoc empty(services.Get());
  EXPECT_EQ(Written(empty), Join({"1123|Korvanel file format 1.0", "0|EOF"}));
}

TEST_F(ProjectFileTest, OpenReadsBackWhatSaveWrote) {
  auto saved = FullProject();
  ASSERT_NE(saved, nullptr);
  const std::string path = dir.File("house.kpf");
  ASSERT_TRUE(projects.SaveAs(*saved, path));
  EXPECT_EQ(saved->GetTitle(), "house.kpf");
  // Closing comes before opening because a project that is still open is handed back as it stands,
  // and nothing would be read from the file.
  projects.CloseProject(*saved);
  services.prompts.ClearRecord();

  auto doc = projects.OpenProject(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(doc->actionCounter, 0);
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(services.recentFiles.entries().front(), path);
  EXPECT_EQ(doc->imageCount, 2);
  // Records and GetPoint number photographs from 1, the arrays count from 0. Index 1 here and in
  // the focal lengths and cameras below is therefore photograph 2, whose FOCALLENGTH record holds
  // 35.5.
  ASSERT_NE(doc->images[1], nullptr);
  EXPECT_EQ(doc->images[1]->width(), 16);
  EXPECT_EQ(doc->focalLengthsMm[1], 35.5);
  double x = 0, y = 0;
  doc->GetPoint(1, 1, x, y);
  EXPECT_EQ(x, 12.5);
  EXPECT_EQ(y, 7.25);
  // Seven significant digits come back as six.
  doc->GetPoint(1, 3, x, y);
  EXPECT_EQ(x, 1234570.0);
  EXPECT_EQ(y, -0.000123456);
  EXPECT_EQ(doc->GetHighestPointNumber(), 3);
  EXPECT_EQ(doc->lineCount, 1);
  EXPECT_EQ(doc->polygons[0].image, 2);
  EXPECT_EQ(doc->polygons[0].corners, (std::array<int, 4>{1, 3, 1, 3}));
  EXPECT_EQ(doc->cameras[1].c, 800.0);
  EXPECT_EQ(doc->cameras[1].k2, -1e-9);
  EXPECT_EQ(doc->cameras[1].imageWidth, 16.0);
  // The ninth camera value has sigma 0.01 * 9. It is written as 0.09 under code 117 and parsed
  // again, so an exact comparison holds whatever the last bits of the product were.
  EXPECT_EQ(doc->cameraSigmas[1].k2, 0.09);
  // Codes 118 and 119 carry the image size without sigmas, so these stay unset.
  EXPECT_EQ(doc->cameraSigmas[1].imageWidth, NOT_SET);
  EXPECT_FALSE(doc->cameras[0].IsSolved());
  EXPECT_EQ(doc->worldPoints[0].sigmaY, 0.002);
  // An unset sigma is not left out of the record: it is written as 1e+40 under code 31 and has to
  // compare equal to NOT_SET once read.
  EXPECT_EQ(doc->worldPoints[0].sigmaZ, NOT_SET);
  EXPECT_FALSE(doc->IsWorldPointSet(2));
  EXPECT_EQ(doc->scaleLine, 1);
  EXPECT_EQ(doc->scaleLength, 2.5);
  EXPECT_EQ(Titles(*doc),
            (std::vector<std::string>{"house.kpf - a.bmp - 100%", "house.kpf - b.bmp - 100%"}));
  // Digits are lost in the first save alone: 1234570 is written as 1.23457e+06 again, so from then
  // on the text reproduces itself.
  EXPECT_EQ(Written(*doc), FullProjectText());

  // A file with LF alone reads the same.
  test::WriteText(path, Replace(FullProjectText(), "\r\n", "\n"));
  auto lfOnly = projects.OpenProject(path);
  ASSERT_NE(lfOnly, nullptr);
  EXPECT_EQ(Written(*lfOnly), Written(*doc));
}

TEST_F(ProjectFileTest, TheRecordsRoundTripInMemory) {
  // The BITMAP paths in this text name files that this test does not create. The count of 2 thus
  // comes from the records, and reading them does not need the photographs to exist.
  const std::string text = FullProjectText();
  CKorvanelDoc doc(services.Get());
  ASSERT_TRUE(ReadProjectRecordsText(doc, text));
  EXPECT_EQ(doc.imageCount, 2);
  EXPECT_EQ(doc.scaleLength, 2.5);
  const std::optional<std::string> again = ProjectRecordsText(doc);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, text);
  CKorvanelDoc none(services.Get());
  EXPECT_FALSE(ReadProjectRecordsText(none, ""));
  EXPECT_FALSE(ReadProjectRecordsText(none, "1124\r\n"));
}

TEST_F(ProjectFileTest, TheHeaderIsCheckedAndTheSecondLineIsAnything) {
  bool valid = true;
  Read(Join({"1124|Korvanel file format 1.0", "0|EOF"}), &valid);
  EXPECT_FALSE(valid);
  Read("", &valid);
  EXPECT_FALSE(valid);
  // The number is looked for in the first line alone; 1123 in the second does not make up for a
  // wrong first line.
  Read("Korvanel\n1123\n", &valid);
  EXPECT_FALSE(valid);
  // Blanks before the number and text after it are accepted, and the second line may differ from
  // what a save writes.
  auto doc = Read(Join({"  1123 trailing|anything at all", "0|LINE|200|1|201|2", "0|EOF"}), &valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(doc->lineCount, 1);
  Read("1123", &valid);  // nothing after the header: an empty project
  EXPECT_TRUE(valid);

  // The open hook: the path is the project's and a recent file before the content is checked.
  const std::string path = dir.File("other.kpf");
  test::WriteText(path, "1124\r\n");
  {
    CKorvanelDoc hooked(services.Get());
    EXPECT_FALSE(hooked.OnOpenDocument(path));
  }
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Not a valid Korvanel file"});
  EXPECT_EQ(services.recentFiles.entries(), std::vector<std::string>{path});

  // Open leaves no window, and a file that did not open is no recent project.
  services.prompts.ClearRecord();
  EXPECT_EQ(projects.OpenProject(path), nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Not a valid Korvanel file"});
  EXPECT_TRUE(services.recentFiles.entries().empty());
  EXPECT_TRUE(services.windows.views().empty());

  services.prompts.ClearRecord();
  // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here.
  // The guard is therefore set up before the first open that could wait.
  const test::HangGuard guard;
  ASSERT_EQ(mkfifo(dir.File("pipe.kpf").c_str(), 0600), 0);
  EXPECT_EQ(projects.OpenProject(dir.File("missing.kpf")), nullptr);
  EXPECT_EQ(projects.OpenProject(dir.path()), nullptr);            // a folder opens with fopen
  EXPECT_EQ(projects.OpenProject(dir.File("pipe.kpf")), nullptr);  // and a pipe would block
  // Each named, as the user gave it.
  EXPECT_EQ(services.prompts.MessageTexts(),
            (std::vector<std::string>{"Error opening input file " + dir.File("missing.kpf"),
                                      "Error opening input file " + dir.path(),
                                      "Error opening input file " + dir.File("pipe.kpf")}));
  EXPECT_TRUE(services.recentFiles.entries().empty());
}

TEST_F(ProjectFileTest, TheReaderSkipsWhatItDoesNotKnowAndStopsAtEof) {
  struct Case {
    const char* what;
    std::string records;
    int lineCount;
    int pointA, pointB;  // of the last line
  };
  // Codes and values are read in pairs, even when the code is unknown. Code 999 takes the
  // following 201 as its value, so the line still gets 1 and 2 from the pairs after it; "abc"
  // likewise swallows the first 200, and the second one brings 5. If a skipped code left its value
  // behind, all later pairs would be shifted by one line. The long value must also be consumed to
  // its line end, or its rest would be taken for the next code.
  const Case cases[] = {
      {"records after EOF", Join({"0|LINE|200|1|201|2", "0|EOF", "0|LINE|200|3|201|4"}), 1, 1, 2},
      {"an unknown record between known ones",
       Join({"0|NOTE|5|hello", "0|LINE|200|1|201|2", "0|EOF"}), 1, 1, 2},
      {"an unknown code in a record, with its value", Join({"0|LINE|999|201|200|1|201|2", "0|EOF"}),
       1, 1, 2},
      {"a code line without a number", Join({"0|LINE|abc|200|200|5|201|6"}), 1, 5, 6},
      {"the end of the file inside a record", "0\nLINE\n200\n7\n201\n8", 1, 7, 8},
      {"a code without its value at the end", Join({"0|LINE|200|7|201"}), 0, 0, 0},
      {"a line lacking an end point", Join({"0|LINE|200|7", "0|EOF"}), 0, 0, 0},
      {"a value longer than 254 characters, and trailing text",
       Join({"0|LINE|200|  9" + std::string(400, ' ') + "junk|201|3"}), 1, 9, 3},
      {"a 10 000-character record name",
       Join({"0|" + std::string(10000, 'L') + "|200|1", "0|LINE|200|4|201|5"}), 1, 4, 5},
  };
  for (const Case& c : cases) {
    bool valid = false;
    // Header() ends its lines with LF and most of the records use CRLF, so these cases also mix
    // both line ends in one text.
    auto doc = Read(Header() + c.records, &valid);
    EXPECT_TRUE(valid) << c.what;
    ASSERT_EQ(doc->lineCount, c.lineCount) << c.what;
    if (c.lineCount > 0) {
      EXPECT_EQ(doc->lines[c.lineCount - 1].pointA, c.pointA) << c.what;
      EXPECT_EQ(doc->lines[c.lineCount - 1].pointB, c.pointB) << c.what;
    }
    // Lines that come from a file are neither an edit nor a step to undo.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->CanUndo());
  }
}

TEST_F(ProjectFileTest, TheFrameIsKeptAfterTheScale) {
  const std::string marks =
      Join({"0|IMAGEPOINT|200|1|2|1|10|1|20|1", "0|IMAGEPOINT|200|3|2|1|10|3|20|3",
            "0|LINE|200|1|201|2", "0|LINE|200|1|201|3", "0|SCALE|300|1|301|2.5"});
  struct Case {
    const char* what;
    std::string frame;  // the FRAME record as read
    int origin, x, y, z;
    std::string written;  // as saved again
  };
  const Case cases[] = {
      {"origin and two axes", Join({"0|FRAME|310|3|311|1|312|2"}), 3, 1, 2, 0,
       Join({"0|FRAME|310|3|311|1|312|2"})},
      {"a Z axis alone", Join({"0|FRAME|313|2"}), 0, 0, 0, 2, Join({"0|FRAME|313|2"})},
      // What the commands would refuse is not taken; a later program's code is skipped.
      {"numbers out of range and an unknown code", Join({"0|FRAME|310|9|311|5|399|7|312|1"}), 0, 0,
       1, 0, Join({"0|FRAME|312|1"})},
      {"no record", "", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    auto doc = Read(Header() + Replace(marks, "\r\n", "\n") + c.frame + "0\nEOF\n");
    EXPECT_EQ(doc->originPoint, c.origin) << c.what;
    EXPECT_EQ(doc->xAxisLine, c.x) << c.what;
    EXPECT_EQ(doc->yAxisLine, c.y) << c.what;
    EXPECT_EQ(doc->zAxisLine, c.z) << c.what;
    EXPECT_FALSE(doc->IsModified()) << c.what;
    const std::string text = Written(*doc);
    // Matching the end of the text from SCALE to EOF fixes the place of FRAME between them. Parts
    // that are not set get no code, and a frame with no part set gets no record at all.
    EXPECT_TRUE(
        text.ends_with("0\r\nSCALE\r\n300\r\n1\r\n301\r\n2.5\r\n" + c.written + "0\r\nEOF\r\n"))
        << c.what << "\n"
        << text;
  }
}

TEST_F(ProjectFileTest, TheCoverageWarningsRefusalIsKeptAfterTheFrame) {
  const std::string frame = Join({"0|FRAME|313|2"});
  struct Case {
    const char* what;
    std::string record;  // the WARNINGS record as read
    bool off;
    std::string written;
  };
  const Case cases[] = {
      {"refused", Join({"0|WARNINGS|320|1"}), true, Join({"0|WARNINGS|320|1"})},
      {"any other number is on, a later code skipped", Join({"0|WARNINGS|320|0|321|5"}), false, ""},
      {"no record", "", false, ""},
  };
  for (const Case& c : cases) {
    auto doc = Read(Header() + Join({"0|LINE|200|1|201|2", "0|LINE|200|1|201|3"}) + c.record +
                    frame + "0\nEOF\n");
    EXPECT_EQ(doc->coverageWarningOff, c.off) << c.what;
    EXPECT_EQ(doc->zAxisLine, 2) << c.what;
    const std::string text = Written(*doc);
    EXPECT_TRUE(text.ends_with(frame + c.written + "0\r\nEOF\r\n")) << c.what << "\n" << text;
  }
}

TEST_F(ProjectFileTest, PhotographNumbersAndSlotsBeyondTheProject) {
  // BITMAP 101 and 0 change nothing; records may precede the BITMAP of their photograph.
  auto doc = Read(Header() + Join({"0|BITMAP|2|101|5|x.bmp", "0|BITMAP|2|0|5|y.bmp",
                                   "0|BITMAP|2|-3|5|z.bmp", "0|EOF"}));
  EXPECT_EQ(doc->imageCount, 0);
  for (const std::string& path : doc->imagePaths) EXPECT_EQ(path, "");

  doc = Read(Header() + Join({"0|IMAGEPOINT|200|4|2|2|10|1|20|2",
                              "0|IMAGEPOINT|200|4|2|5|10|1|20|2", "0|CAMERA|2|7|100|1|112|900",
                              "0|CAMERA|2|2|100|3|112|800", "0|POLYGON|2|9|200|1|201|2|202|3|203|4",
                              "0|BITMAP|2|3|5|c.bmp", "0|BITMAP|2|2|5|b.bmp"}));
  // The count is the highest BITMAP number, not the number of such records: 3 and 2 arrive, in
  // that order, and make three photographs with the first one empty.
  EXPECT_EQ(doc->imageCount, 3);
  EXPECT_EQ(doc->imagePaths[0], "");  // a skipped number leaves its path empty
  EXPECT_EQ(doc->imagePaths[1], "b.bmp");
  EXPECT_EQ(doc->imagePaths[2], "c.bmp");
  EXPECT_TRUE(doc->IsPointSet(2, 4));
  EXPECT_EQ(doc->GetHighestPointNumber(), 4);
  // This camera and mark 4 came before the BITMAP of photograph 2 and must survive until it is
  // known, so clearing has to wait for the end of the records.
  EXPECT_EQ(doc->cameras[1].c, 800.0);
  // Marks and cameras of slots without a photograph are cleared; the polygon stays.
  EXPECT_EQ(doc->marks.At(5, 4).x, NOT_SET);
  // CAMERA 7 would be stored at index 6; marks.At above takes the photograph number itself.
  EXPECT_FALSE(doc->cameras[6].IsSolved());
  EXPECT_EQ(doc->cameras[6].c, NOT_SET);
  EXPECT_EQ(doc->polygonCount, 1);
  EXPECT_EQ(doc->polygons[0].image, 9);
}

TEST_F(ProjectFileTest, NumbersThatAreNotFiniteOrOutOfRangeLeaveNoTrace) {
  auto doc =
      Read(Header() +
           Join({"0|BITMAP|2|1|5|a.bmp", "0|IMAGEPOINT|200|1|2|1|10|nan|20|2",
                 "0|IMAGEPOINT|200|2|2|1|10|1e999|20|2", "0|IMAGEPOINT|200|3|2|1|10|5",
                 "0|IMAGEPOINT|200|5001|2|1|10|1|20|2", "0|IMAGEPOINT|200|-4|2|1|10|1|20|2",
                 "0|IMAGEPOINT|200|4|2|1|10|-7.5|20|1e300", "0|CAMERA|2|1|100|inf|101|nan|102|2",
                 "0|WORLDPOINT|200|1|10|1|20|nan|30|3", "0|WORLDPOINT|200|2|10|1|11|inf|20|2|30|3",
                 "0|FOCALLENGTH|2|1|400|nan", "0|SCALE|300|99999999999|301|-inf"}));
  // A mark is taken whole or not at all. Points 1 and 2 have an x that is not finite (1e999
  // overflows), point 3 has no y, and 5001 and -4 are out of range. Point 4 remains, and the
  // highest number shows that 5001 left nothing behind.
  EXPECT_EQ(doc->GetHighestPointNumber(), 4);
  for (int p = 1; p <= 3; ++p) EXPECT_FALSE(doc->IsPointSet(1, p)) << p;
  double x = 0, y = 0;
  doc->GetPoint(1, 4, x, y);
  EXPECT_EQ(x, -7.5);
  EXPECT_EQ(y, 1e300);
  // A camera is filtered value by value instead: alpha and its sigma are dropped, beta from the
  // same record stays.
  EXPECT_EQ(doc->cameras[0].alpha, NOT_SET);
  EXPECT_EQ(doc->cameraSigmas[0].alpha, NOT_SET);
  EXPECT_EQ(doc->cameras[0].beta, 2.0);
  // For a world point the coordinates decide. One nan in y discards point 1, whereas the infinite
  // sigma of point 2 costs it that sigma and nothing else.
  EXPECT_FALSE(doc->IsWorldPointSet(1));
  EXPECT_TRUE(doc->IsWorldPointSet(2));
  EXPECT_EQ(doc->worldPoints[1].sigmaX, NOT_SET);
  EXPECT_EQ(doc->worldPoints[1].sigmaY, NOT_SET);  // not in the record
  // The refused focal length leaves the default of 50 in place.
  EXPECT_EQ(doc->focalLengthsMm[0], 50.0);
  // A whole number too large for an int is held at the largest int instead of wrapping round to
  // some existing line. With that line and a length of 0, the factor must still be a usable
  // number, here 1000.
  EXPECT_EQ(doc->scaleLine, std::numeric_limits<int>::max());
  EXPECT_EQ(doc->scaleLength, 0.0);
  EXPECT_EQ(doc->ScaleFactor(), 1000.0);
}

TEST_F(ProjectFileTest, LongPathsAreNeitherCutNorSplit) {
  std::string folder = dir.path();
  for (char c : {'d', 'e', 'f'}) {
    folder += "/" + std::string(100, c);
    std::filesystem::create_directory(folder);
  }
  const std::string photo = folder + "/" + std::string(100, 'p') + ".bmp";
  // Three folders of 101 characters with their slashes and a name of 105 make 408, on top of the
  // test folder's own path. That is well beyond the 254 characters used as the mark of a long
  // value above.
  ASSERT_GT(photo.size(), 400u);
  test::WriteBmp(photo, 16, 12);
  auto doc = NewProject({photo});
  ASSERT_NE(doc, nullptr);
  // The LINE record follows BITMAP in the file. If the path were split, its rest would be read as
  // codes and this line could be lost.
  doc->AddLine(2, 3);
  // The name has 154 characters. A file name may have 255 on the usual Linux file systems, which
  // leaves 101 for what the save's temporary name adds to it.
  const std::string project = folder + "/" + std::string(150, 'k') + ".kpf";
  ASSERT_TRUE(projects.SaveAs(*doc, project));
  projects.CloseProject(*doc);

  doc = projects.OpenProject(project);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->imagePaths[0], photo);
  EXPECT_EQ(doc->lineCount, 1);
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_F(ProjectFileTest, AFailedSaveLeavesTheOldFileAndTheProjectModified) {
  auto doc = FullProject();
  ASSERT_NE(doc, nullptr);
  const std::string path = dir.File("house.kpf");
  test::WriteText(path, "the previous project");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // The listing is taken before the first failure, so that a temporary left behind by a save shows
  // up as an extra name.
  const std::vector<std::string> before = FolderEntries(dir.path());

  // The disk fills up while the new file is written.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // The soft limit alone is lowered to 100 bytes, far less than the project's text; an
  // unprivileged process could not raise a lowered hard limit again. SIGXFSZ has to be ignored as
  // well, since by default it ends the process, whereas ignored it lets the write fail with an
  // error.
  const rlimit small{100, limit.rlim_max};
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = doc->OnSaveDocument(path);
  // The limit and the signal handler are put back before any check, because the test's own output
  // may be going to a file and would run into the same limit.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(test::ReadText(path), "the previous project");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(FolderEntries(dir.path()), before);

  // A folder where the file should go, and a folder that does not exist.
  std::filesystem::create_directory(dir.File("folder.kpf"));
  EXPECT_FALSE(doc->OnSaveDocument(dir.File("folder.kpf")));
  EXPECT_FALSE(doc->OnSaveDocument(dir.File("missing/house.kpf")));
  // A pipe stays a pipe: it is not replaced by a regular file.
  ASSERT_EQ(mkfifo(dir.File("pipe.kpf").c_str(), 0600), 0);
  EXPECT_FALSE(doc->OnSaveDocument(dir.File("pipe.kpf")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe.kpf")));
  // Four refusals, one message each: the write cut short, the folder in the way, the missing
  // folder and the pipe.
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>(4, "Error while opening output file"));
  EXPECT_TRUE(doc->IsModified());
  // The two new entries are folder.kpf and pipe.kpf, both made by this test; a third would be a
  // leftover temporary.
  EXPECT_EQ(FolderEntries(dir.path()).size(), before.size() + 2);

  // Then it succeeds and keeps the file's permissions.
  ASSERT_TRUE(doc->OnSaveDocument(path));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(test::ReadText(path), FullProjectText());
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask removes the file type from st_mode. 0640 was set on the old file, so the file that
  // replaces it must have been given the same mode.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(dir.path()).size(), before.size() + 2);

  // Through a symbolic link the file behind it is replaced and the link stays.
  const std::string link = dir.File("link.kpf");
  std::filesystem::create_symlink(path, link);
  // The added line starts at point 3, unlike the project's first one, so finding it by way of the
  // real path proves that the save reached the file behind the link.
  doc->AddLine(3, 1);
  ASSERT_TRUE(doc->OnSaveDocument(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(test::ReadText(path).find("0\r\nLINE\r\n200\r\n3\r\n"), std::string::npos);
}

TEST_F(ProjectFileTest, OpeningRemovesWhatKilledSavesLeftButNoLiveSave) {
  auto saved = FullProject();
  ASSERT_NE(saved, nullptr);
  const std::string path = dir.File("house.kpf");
  ASSERT_TRUE(projects.SaveAs(*saved, path));
  projects.CloseProject(*saved);

  // The save's temporary is named after the project, this host and this process.
  const std::string mine = SaveTemporaryTemplate(path);
  EXPECT_EQ(mine,
            dir.File(".house.kpf.korvanel-save-" + ThisHostName() + "-" + std::to_string(getpid()) +
                     "-" + std::to_string(ThisWriter().start) + "-XXXXXX"));
  const std::string prefix = ".house.kpf.korvanel-save-" + ThisHostName() + "-";
  // A leftover is removed when its name fits this project and this host and its process no longer
  // exists. The parent process serves as the live writer, as it runs while the test does. The
  // other names differ in the project, the host or the form of the process number, and a process
  // on another host cannot be looked up from here.
  const std::string dead = prefix + std::to_string(test::DeadProcessId()) + "-a1B2c3";
  const std::string live = prefix + std::to_string(getppid()) + "-a1B2c3";
  const std::string others[] = {
      live,
      ".other.kpf.korvanel-save-" + ThisHostName() + "-" + std::to_string(test::DeadProcessId()) +
          "-a1B2c3",                                  // another project
      ".house.kpf.korvanel-save-elsewhere-1-a1B2c3",  // another host
      prefix + "12x-a1B2c3",                          // not ours
      ".korvanel-save-Ab12Cd",                        // older naming
  };
  test::WriteText(dir.File(dead), "half a project");
  for (const std::string& name : others) test::WriteText(dir.File(name), "kept");

  auto doc = projects.OpenProject(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.File(dead)));
  for (const std::string& name : others)
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
}

TEST_F(ProjectFileTest, TheTextKeepsItsDotsUnderACommaLocale) {
  test::CommaLocale comma;
  // Skipping leaves the test at this point, so the rest runs under a comma locale or not at all.
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be had here";
  auto doc = NewProject({Photo("a.bmp", 16, 12)});
  ASSERT_NE(doc, nullptr);
  doc->SetPoint(1, 1, 1.5, -2.25);
  doc->focalLengthsMm[0] = 35.5;
  const std::string path = dir.File("house.kpf");
  ASSERT_TRUE(projects.SaveAs(*doc, path));
  const std::string text = test::ReadText(path);
  // The text is checked as well as the values, because a writer and a reader that both used commas
  // would pass a round trip. The focal length has a format of its own and is looked for
  // separately.
  EXPECT_NE(text.find("\r\n10\r\n1.5\r\n20\r\n-2.25\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n400\r\n35.500000\r\n"), std::string::npos);
  // The search covers the photograph's path too, so the test folder's name must not contain a
  // comma.
  EXPECT_EQ(text.find(','), std::string::npos);
  projects.CloseProject(*doc);

  doc = projects.OpenProject(path);
  ASSERT_NE(doc, nullptr);
  double x = 0, y = 0;
  doc->GetPoint(1, 1, x, y);
  // Number parsing that followed the locale would stop at the dot and give 1 instead of 1.5.
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, -2.25);
  EXPECT_EQ(doc->focalLengthsMm[0], 35.5);
}

}  // namespace
}  // namespace korvanel

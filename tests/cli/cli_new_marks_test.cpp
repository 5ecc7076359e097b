/*
 * Runs the command-line tool's new and import-marks commands and checks the exit status, the
 * printed text and the files left on disk. Status 0 means done, 1 that the input was refused and 2
 * that the command line itself was wrong. Successful runs are checked by opening the saved project
 * through the model classes. Refusals are checked for what they leave behind: no new project, and
 * an existing one unchanged. The last test chains new, import-marks and calculate, each working on
 * the project the one before it saved, and then exports the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/raster_image.h"
#include "model/photo_fixture.h"
#include "solver/scene_fixture.h"
#include "support/camera_jpeg.h"
#include "support/cli_runner.h"
#include "support/png_tiff_file.h"

namespace korvanel {
namespace {

using test::RunCli;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// to_chars without a precision writes the shortest text that reads back as the same double, so
// marks lose nothing on their way through the CSV. It adds no NUL at the end, hence the string
// made from two pointers.
std::string Number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

class CliNewTest : public test::PhotoTest {
 protected:
  CKorvanelDoc* Open(const std::string& path) {
    CKorvanelDoc* doc = projects.OpenProject(path, Projects::Access::kRead);
    EXPECT_NE(doc, nullptr) << path;
    return doc;
  }
};

// Photographs enter as Add Images takes them (sizes within 5 % of the first), with absolute
// paths, and --focal-mm gives all of them that focal length; without it they keep the default.
TEST_F(CliNewTest, NewMakesAProjectOfThePhotographs) {
  // The third size differs on purpose: 660 is 3.1 % above 640 and 500 is 4.2 % above 480, both
  // inside the 5 % that new accepts.
  Photo("a.bmp", 640, 480);
  Photo("b.bmp", 640, 480);
  Photo("c.bmp", 660, 500);
  auto run = RunCli("new p.kpf a.bmp b.bmp c.bmp --focal-mm 35", true, dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  auto doc = Open(dir.File("p.kpf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->imageCount, 3);
  EXPECT_EQ(doc->imagePaths[0], dir.File("a.bmp"));
  EXPECT_EQ(doc->imagePaths[2], dir.File("c.bmp"));
  EXPECT_EQ(doc->images[2]->width(), 660);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(doc->focalLengthsMm[k], 35.0) << k;

  run = RunCli("new " + Quoted(dir.File("q.kpf")) + " " + Quoted(dir.File("b.bmp")));
  EXPECT_EQ(run.status, 0) << run.output;
  auto plain = Open(dir.File("q.kpf"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->imageCount, 1);
  EXPECT_EQ(plain->focalLengthsMm[0], 50.0);
}

// The focal length a camera wrote into EXIF comes with the photograph, through the same path
// as in the application; --focal-mm is what the user says and wins.
TEST_F(CliNewTest, ExifFocalLengthsApplyAndFocalMmWins) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  const std::string photo = dir.File("camera.jpg");
  // 28 mm is meant for a frame 36 mm wide and the project counts on a width of 35 mm, so 28 * 35 /
  // 36 = 27.2222 is expected below.
  ASSERT_TRUE(test::WriteCameraJpeg(photo, 64, 48, "-FocalLengthIn35mmFormat=28"));
  auto run = RunCli("new " + Quoted(dir.File("exif.kpf")) + " " + Quoted(photo));
  ASSERT_EQ(run.status, 0) << run.output;
  auto exif = Open(dir.File("exif.kpf"));
  ASSERT_NE(exif, nullptr);
  EXPECT_NEAR(exif->focalLengthsMm[0], 28.0 * 35 / 36, 1e-6);  // kept to 6 decimals

  run = RunCli("new " + Quoted(dir.File("typed.kpf")) + " " + Quoted(photo) + " --focal-mm 70");
  ASSERT_EQ(run.status, 0) << run.output;
  auto typed = Open(dir.File("typed.kpf"));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->focalLengthsMm[0], 70.0);
}

TEST_F(CliNewTest, FocalMmTakesTheFocalLengthCommandsRange) {
  Photo("a.bmp", 64, 48);
  struct Case {
    const char* value;
    int status;
  };
  // 10 and 500 are themselves accepted, with 9.99 and 500.01 just outside. 1e400 overflows a
  // double, nan compares false with either bound, and 0x20 would be 32 and in range if hexadecimal
  // were read. A leading plus is accepted; a leading blank or a trailing unit is not.
  const Case cases[] = {{"10", 0},  {"500", 0},  {"+42.5", 0}, {"9.99", 2}, {"500.01", 2},
                        {"abc", 2}, {"50mm", 2}, {"nan", 2},   {"inf", 2},  {"1e400", 2},
                        {"", 2},    {"0x20", 2}, {"-50", 2},   {" 50", 2}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Appended piece by piece: "f" + std::string trips a false -Wrestrict in GCC 12 -O3.
    const std::string project = std::string("f").append(std::to_string(++n)).append(".kpf");
    // The quotes carry the empty value and the one with a leading blank to the tool as they are;
    // unquoted, the first would vanish and the second lose its blank.
    const auto run = RunCli("new " + project + " a.bmp --focal-mm '" + std::string(c.value) + "'",
                            true, dir.path());
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(std::filesystem::exists(dir.File(project)), c.status == 0);
    if (c.status == 2) {
      // rfind with position 0 finds the text only at the very start, so this asks for the first
      // line and lets further text follow.
      EXPECT_EQ(run.output.rfind("korvanel-cli: --focal-mm takes 10 to 500 (mm), not '" +
                                     std::string(c.value) + "'\n",
                                 0),
                0u)
          << run.output;
    }
  }
  for (const std::string args :
       {"new", "new p.kpf", "new p.kpf a.bmp --focal-mm", "new p.kpf a.bmp --frobnicate"}) {
    EXPECT_EQ(RunCli(args, true, dir.path()).status, 2) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("p.kpf")));
}

// Nothing is saved unless every photograph was added, and an existing project stays as it is;
// the messages name the photographs that did not make it. A pipe or a device given as a
// photograph is refused at once (once a pipe kept the tool waiting with the project locked).
TEST_F(CliNewTest, NewSavesNothingUnlessEveryPhotographWasAdded) {
  // Nothing writes to this pipe, so a plain blocking open for reading would wait for ever; the
  // tool has to look at the kind of file first.
  ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
  Photo("a.bmp", 640, 480);
  Photo("big.bmp", 800, 600);
  Photo("b.bmp", 640, 480);
  test::WriteText(dir.File("text.bmp"), "not a picture");
  std::filesystem::create_directory(dir.File("folder.bmp"));
  test::WriteText(dir.File("old.kpf"), "mine");
  const std::string prefix = "korvanel-cli: ";
  const std::string end = "; nothing was saved\n";
  const std::string loadError =
      "An error occured while loading the images\n\ntext.bmp: not a picture file\n";
  const std::string notTried =
      "not tried: adding stops at the first photograph that cannot be read\n";
  struct Case {
    std::string args;
    std::string output;
  };
  // An existing project is refused outright. Files that cannot be opened or are of the wrong kind
  // are each named, so the pipe and /dev/zero both appear. Loading treats its failures in two
  // ways: a photograph of the wrong size (800 is 25 % above 640) is passed over and b.bmp after it
  // is not complained about, while an unreadable one ends the loading. The closing line says that
  // no photograph could be added where the very first one failed.
  const Case cases[] = {
      {"old.kpf a.bmp",
       prefix + dir.File("old.kpf") + " exists; new makes only projects that do not" + end},
      {"p.kpf a.bmp missing.bmp", prefix + "cannot open " + dir.File("missing.bmp") +
                                      ": No such file or directory\n" + prefix +
                                      "not every photograph can be read" + end},
      {"p.kpf a.bmp folder.bmp", prefix + dir.File("folder.bmp") +
                                     " is a folder, not a photograph file\n" + prefix +
                                     "not every photograph can be read" + end},
      {"p.kpf pipe.jpg /dev/zero a.bmp",
       prefix + dir.File("pipe.jpg") + " is a named pipe (FIFO), not a photograph file\n" + prefix +
           "/dev/zero is a device, not a photograph file\n" + prefix +
           "not every photograph can be read" + end},
      {"p.kpf a.bmp big.bmp b.bmp",
       std::string(CKorvanelDoc::kDifferentSizesMessage) + "\n" + prefix +
           "not added: " + dir.File("big.bmp") +
           ": 800 x 600 pixels, not within 5 % of photograph 1 (640 x 480)\n" + prefix +
           "not every photograph could be added" + end},
      // Add Images stops at a file it cannot read: the ones after it are not tried.
      {"p.kpf a.bmp text.bmp b.bmp big.bmp",
       loadError + prefix + "not added: " + dir.File("text.bmp") + ": not a picture file\n" +
           prefix + "not added: " + dir.File("b.bmp") + ": " + notTried + prefix +
           "not added: " + dir.File("big.bmp") + ": " + notTried + prefix +
           "not every photograph could be added" + end},
      {"p.kpf text.bmp b.bmp", loadError + prefix + "not added: " + dir.File("text.bmp") +
                                   ": not a picture file\n" + prefix +
                                   "not added: " + dir.File("b.bmp") + ": " + notTried + prefix +
                                   "no photograph could be added" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run = RunCli("new " + c.args, true, dir.path(), 60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, c.output);
    // The later cases all name p.kpf, so a file left by one of them would also turn the next into
    // the refusal of an existing project.
    EXPECT_FALSE(std::filesystem::exists(dir.File("p.kpf")));
  }
  EXPECT_EQ(test::ReadText(dir.File("old.kpf")), "mine");
  // One photograph too many; repeating a single file is enough, as the count is what gets refused.
  // The expected text spells out 100, so it has to change along with MAX_IMAGES.
  const std::vector<std::string> many(MAX_IMAGES + 1, "a.bmp");
  std::string args = "new p.kpf";
  for (const std::string& photo : many) args += " " + photo;
  const auto run = RunCli(args, true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, prefix + "a project holds at most 100 photographs" + end);
}

// Asks for too much memory in two ways: through new, and through info on a project that lists as
// many photographs. The 107 GB are 18 900 x 18 900 = 357 210 000 pixels at 3 bytes, about 1.07 GB
// a picture, times 100.
TEST_F(CliNewTest, PhotographsBeyondTheRasterBudgetAreRefusedBeforeTheyAreLoaded) {
  // 100 slots of one picture of 18 900 x 18 900 (its header) ask for 107 GB of rasters.
  test::PngFile header = test::GradientPng(2, 2);
  // Only the size fields are raised, after the 2 x 2 picture was made, so a small file claims a
  // huge picture.
  header.width = header.height = 18900;
  test::WriteBytes(dir.File("huge.png"), header.Bytes());
  std::string args = "new p.kpf";
  std::string project = "1123\nKorvanel file format 1.0\n";
  for (int k = 1; k <= MAX_IMAGES; ++k) {
    args += " huge.png";
    project += "0\nBITMAP\n2\n" + std::to_string(k) + "\n5\n" + dir.File("huge.png") + "\n";
  }
  const std::string outOfMemory = "Out of Memory. Please consult the manual.\n";
  auto run = RunCli(args, true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            outOfMemory + "korvanel-cli: no photograph could be added; nothing was saved\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("p.kpf")));

  test::WriteText(dir.File("listed.kpf"), project + "0\nEOF\n");
  run = RunCli("info listed.kpf", true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, outOfMemory);
}

// Puts a saved project on disk before each test for the tool to open. The photographs are chosen
// for the lookup by name: a.bmp and sub/a.bmp share a base name, so that name alone is ambiguous,
// and the comma in c,d.bmp forces quotes in a CSV.
class CliImportMarksTest : public CliNewTest {
 protected:
  // Photographs 1 a.bmp, 2 "c,d.bmp" (640 x 480) and 3 sub/a.bmp; point 1 marked on photograph 1.
  void SetUp() override {
    std::filesystem::create_directory(dir.File("sub"));
    auto doc = NewProject(
        {Photo("a.bmp", 640, 480), Photo("c,d.bmp", 640, 480), Photo("sub/a.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->imageCount, 3);
    // This is the one mark that exists beforehand: importing point 1 on photograph 1 counts as a
    // replacement, and any other mark as new.
    doc->SetPoint(1, 1, 5, 5);
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }

  std::string project = dir.File("p.kpf");
};

// A header, blank lines, CR LF, a byte-order mark, quotes, blanks around fields, photographs by
// number, by stored path and by base name, and positions on the photograph's very edges. A mark
// the project has already moves.
TEST_F(CliImportMarksTest, ImportsEveryRowAndMovesMarksThatExist) {
  const std::string csv = dir.File("marks.csv");
  // Five rows carry marks; the header and the blank lines do not count. sub/a.bmp is given by its
  // full path because its base name fits two photographs. +1.5e2 and 2E1 read as 150 and 20, while
  // 480 and 640 equal the photograph's height and width and still count as inside. The last row
  // has no line end.
  test::WriteText(csv,
                  "\xEF\xBB\xBFphotograph,point,x,y\r\n"
                  "1,1,10.25,20.5\r\n"
                  "\r\n"
                  "  \"c,d.bmp\" , 2 , 0 , 480\r\n"
                  "\"" +
                      dir.File("sub/a.bmp") +
                      "\",3,640,0\n"
                      "3,4,+1.5e2,2E1\n"
                      "   \n"
                      "2,5000,639.999,479.5");
  const auto run = RunCli("import-marks " + Quoted(project) + " " + Quoted(csv));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "marks imported: 5, of which replaced: 1\n");
  auto doc = Open(project);
  ASSERT_NE(doc, nullptr);
  struct Expected {
    int image, point;
    double x, y;
  };
  for (const Expected& e :
       {Expected{1, 1, 10.25, 20.5}, Expected{2, 2, 0, 480}, Expected{3, 3, 640, 0},
        Expected{3, 4, 150, 20}, Expected{2, 5000, 639.999, 479.5}}) {
    SCOPED_TRACE(std::to_string(e.image) + "/" + std::to_string(e.point));
    ASSERT_TRUE(doc->IsPointSet(e.image, e.point));
    double x, y;
    doc->GetPoint(e.image, e.point, x, y);
    EXPECT_EQ(x, e.x);
    EXPECT_EQ(y, e.y);
  }
  // Counting every mark shows that the moved one was not kept twice and that no row set a mark
  // elsewhere; the old mark is one of the five imported.
  int marks = 0;
  for (int i = 1; i <= 3; ++i)
    for (int p = 1; p <= doc->highestPointNumber; ++p) marks += doc->IsPointSet(i, p) ? 1 : 0;
  EXPECT_EQ(marks, 5);
}

TEST_F(CliImportMarksTest, WritesToOutputLeavingTheProject) {
  const std::string before = test::ReadText(project);
  const std::string csv = dir.File("marks.csv");
  test::WriteText(csv, "2,7,100,100\n");
  const std::string out = dir.File("out.kpf");
  const auto run =
      RunCli("import-marks " + Quoted(project) + " " + Quoted(csv) + " -o " + Quoted(out));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(test::ReadText(project), before);
  auto doc = Open(out);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsPointSet(2, 7));
  EXPECT_TRUE(doc->IsPointSet(1, 1));
}

// Every bad row is named by its line, and one of them keeps the whole file out: the project
// stays byte for byte as it was.
TEST_F(CliImportMarksTest, BadRowsAreNamedAndNothingChanges) {
  const std::string before = test::ReadText(project);
  struct Row {
    std::string text;
    std::string why;  // empty: a good row
  };
  const std::vector<Row> rows = {
      {"photograph,point,x,y", ""},
      {"1,2,10,10", ""},
      {"9,1,10,10", "no photograph 9 (the project has 3)"},
      {"0,1,10,10", "no photograph 0 (the project has 3)"},
      {"x.jpg,1,10,10", "no photograph 'x.jpg'"},
      {"a.bmp,1,10,10", "photographs 1 and 3 are both named 'a.bmp'; give the number or the path"},
      {"1,0,10,10", "the point must be a number from 1 to 5000, not '0'"},
      {"1,5001,10,10", "the point must be a number from 1 to 5000, not '5001'"},
      {"1,1.5,10,10", "the point must be a number from 1 to 5000, not '1.5'"},
      {"1,3,-0.01,5", "(-0.01, 5) lies outside photograph 1 (640 x 480)"},
      {"1,3,5,480.5", "(5, 480.5) lies outside photograph 1 (640 x 480)"},
      {"1,3,abc,5", "x and y must be numbers, not 'abc' and '5'"},
      {"1,3,5,nan", "x and y must be numbers, not '5' and 'nan'"},
      {"1,3,1e999,5", "x and y must be numbers, not '1e999' and '5'"},
      {"1,3,1.5.5,5", "x and y must be numbers, not '1.5.5' and '5'"},
      {"1,3,\"5\"x,5", "a field in quotes must end at its closing quote"},
      {"1,4,5", "4 fields photograph,point,x,y expected, 3 found"},
      {"1,4,5,6,7", "4 fields photograph,point,x,y expected, 5 found"},
      {"\"1,4,5,6", "a field in quotes must end at its closing quote"},
      // A header only counts as the first row.
      {"photograph,point,x,y", "no photograph 'photograph'"},
      {"1,2,11,11", "point 2 on photograph 1 is given again (first on line 2)"},
  };
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    text += rows[k].text + "\n";
    if (!rows[k].why.empty())
      expected.push_back("korvanel-cli: m.csv line " + std::to_string(k + 1) + ": " + rows[k].why);
  }
  expected.push_back("korvanel-cli: no mark was imported; nothing was saved");
  test::WriteText(dir.File("m.csv"), text);
  const auto run = RunCli("import-marks p.kpf m.csv", true, dir.path());
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  // Splits at line ends without adding an empty piece after the last one. Output that lacks a
  // final line end still yields its last piece, since find then returns npos and substr takes the
  // rest.
  for (std::size_t at = 0; at < run.output.size();) {
    const std::size_t end = run.output.find('\n', at);
    lines.push_back(run.output.substr(at, end - at));
    at = end == std::string::npos ? run.output.size() : end + 1;
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(test::ReadText(project), before);
}

// A file of another separator says so once, instead of a complaint about every row.
TEST_F(CliImportMarksTest, AFirstRowSeparatedByOtherThanCommasIsNamedOnce) {
  const std::string before = test::ReadText(project);
  struct Case {
    std::string text;
    std::string output;  // after "korvanel-cli: m.csv "
  };
  const std::string commas = "the fields must be separated by commas\n";
  std::string semicolons, tabs;
  for (int k = 1; k <= 30; ++k) {
    // The decimal commas make this harder: splitting 1;1;10,5;20,5 at commas gives three fields,
    // so the mere presence of a comma does not show that the separator is right.
    semicolons += "1;" + std::to_string(k) + ";10,5;20,5\n";
    tabs += "1\t" + std::to_string(k) + "\t10.5\t20.5\n";
  }
  const Case cases[] = {
      {semicolons, "line 1: " + commas},
      {tabs, "line 1: " + commas},
      {"\xEF\xBB\xBF\r\n  \r\nphotograph;point;x;y\r\n1,2,3,4\r\n", "line 3: " + commas},
      {"1;2,3,4\n", "line 1: " + commas},
      // Only the first row tells how the file is separated.
      {"1,2,3,4\n1;3;3;4\n", "line 2: 4 fields photograph,point,x,y expected, 1 found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    test::WriteText(dir.File("m.csv"), c.text);
    const auto run = RunCli("import-marks p.kpf m.csv", true, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "korvanel-cli: m.csv " + c.output +
                              "korvanel-cli: no mark was imported; nothing was saved\n");
  }
  EXPECT_EQ(test::ReadText(project), before);
}

TEST_F(CliImportMarksTest, ManyBadRowsAreCountedAndAMissingFileIsNamed) {
  std::string text;
  // The project has no photograph 7, so all 25 rows are wrong: the first 20 are named and the
  // other 25 - 20 = 5 only counted.
  for (int k = 1; k <= 25; ++k) text += "7," + std::to_string(k) + ",1,1\n";
  test::WriteText(dir.File("m.csv"), text);
  auto run = RunCli("import-marks p.kpf m.csv", true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("m.csv line 20: no photograph 7"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("m.csv line 21:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("korvanel-cli: m.csv: \xE2\x80\xA6 and 5 more rows with errors\n"),
            std::string::npos)
      << run.output;

  run = RunCli("import-marks p.kpf none.csv", true, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "korvanel-cli: cannot open none.csv: No such file or directory\n"
            "korvanel-cli: no mark was imported; nothing was saved\n");
  EXPECT_EQ(RunCli("import-marks p.kpf", true, dir.path()).status, 2);
}

// No marks file keeps the tool reading (or waiting) with the project locked: what is no regular
// file, or more than a marks file may hold, is refused at once and says why; a NUL in a field
// is shown, not the end of the message. A pipe at the lock's path blocks nothing either.
TEST_F(CliImportMarksTest, HostileMarksFilesEndAtOnceAndSayWhy) {
  const std::string before = test::ReadText(project);
  ASSERT_EQ(mkfifo(dir.File("pipe.csv").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.csv"));
  const std::string lastLine = "2,7,100,100\n";
  test::WriteText(dir.File("big.csv"), lastLine);
  std::filesystem::resize_file(dir.File("big.csv"), (64u << 20) + 1);  // sparse
  // A million line ends and then the row make 1 000 001 lines, one too many, in a file of about 1
  // MB that the size limit alone would let through.
  test::WriteText(dir.File("long.csv"), std::string(1'000'000, '\n') + lastLine);
  // The length is given because a plain C string would stop at the NUL; 10 counts both the NUL and
  // the line end.
  test::WriteText(dir.File("nul.csv"), std::string("1,3,a\0b,5\n", 10));
  const std::string prefix = "korvanel-cli: ";
  const std::string end = prefix + "no mark was imported; nothing was saved\n";
  const std::string limits =
      " is too large: a marks file may hold at most 64 MiB and 1000000 lines\n";
  struct Case {
    std::string file;
    std::string output;
  };
  const Case cases[] = {
      {"/dev/zero", prefix + "/dev/zero is a device, not a marks file\n" + end},
      {"pipe.csv", prefix + "pipe.csv is a named pipe (FIFO), not a marks file\n" + end},
      {"folder.csv", prefix + "folder.csv is a folder, not a marks file\n" + end},
      {"big.csv", prefix + "big.csv" + limits + end},
      {"long.csv", prefix + "long.csv" + limits + end},
      {"nul.csv", prefix + "nul.csv line 1: x and y must be numbers, not 'a\\0b' and '5'\n" + end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto run = RunCli("import-marks p.kpf " + c.file, true, dir.path(), 60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(test::ReadText(project), before);
  }

  // A million lines are still a marks file.
  test::WriteText(dir.File("long.csv"), std::string(1'000'000 - 1, '\n') + lastLine);
  auto run = RunCli("import-marks p.kpf long.csv -o out.kpf", true, dir.path(), 60);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "marks imported: 1, of which replaced: 0\n");

  const std::string lockPath = dir.File(".~p.kpf.lock");
  // The pipe takes the place where the tool wants its lock file. long.csv has just been imported
  // without error, so the refusal below comes from the lock and not from the marks.
  ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
  run = RunCli("import-marks p.kpf long.csv", true, dir.path(), 60);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, prefix + "p.kpf cannot be locked: " + lockPath +
                            " is a named pipe (FIFO), not a lock file; remove it to save the "
                            "project; nothing was changed\n");
  EXPECT_EQ(test::ReadText(project), before);
}

// Targets another program found become a solved model in three commands: photographs of the
// right size, a CSV of the projections (with noise) of known points through known cameras,
// then new, import-marks and calculate. The model has the scene's shape: after scaling by one
// distance, every other distance between its points is the scene's.
TEST_F(CliNewTest, ThreeCommandsMakeASolvedModelOfFoundTargets) {
  SceneOptions options;
  options.cameraCount = 4;
  options.pointCount = 20;
  options.pixelNoise = 0.3;
  const Scene scene = MakeScene(options);
  std::string photographs;
  std::string csv = "photograph,point,x,y\n";
  for (int i = 1; i <= scene.imageCount(); ++i) {
    const std::string name = "target" + std::to_string(i) + ".bmp";
    Photo(name, options.imageWidth, options.imageHeight);
    photographs += " " + name;
    for (int p = 1; p <= scene.pointCount(); ++p) {
      const PixelPosition& m = scene.mark(i, p);
      // A noisy mark outside its photograph would make import-marks refuse the whole file, so the
      // scene is checked here, where the cause is plain.
      ASSERT_TRUE(m.x >= 0 && m.x < options.imageWidth && m.y >= 0 && m.y < options.imageHeight);
      csv += name + "," + std::to_string(p) + "," + Number(m.x) + "," + Number(m.y) + "\n";
    }
  }
  test::WriteText(dir.File("targets.csv"), csv);
  // Turns the focal length from pixels into millimetres on an image 35 mm wide: c equal to the
  // image width would give 35.
  const double focalMm = options.c * 35.0 / options.imageWidth;

  auto run =
      RunCli("new scene.kpf" + photographs + " --focal-mm " + Number(focalMm), true, dir.path());
  ASSERT_EQ(run.status, 0) << run.output;
  run = RunCli("import-marks scene.kpf targets.csv", true, dir.path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "marks imported: 80, of which replaced: 0\n");
  run = RunCli("calculate scene.kpf", true, dir.path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::size_t at = run.output.find("RMS ");
  ASSERT_NE(at, std::string::npos) << run.output;
  // substr skips the 4 characters of the label, and stod stops at the first character that is no
  // part of a number. The lower bound below matters too: an error near zero would mean that the
  // noise never reached the calculation.
  const double rms = std::stod(run.output.substr(at + 4));
  // Marks off by up to 0.3 px in x and y.
  EXPECT_GT(rms, 0.05) << run.output;
  EXPECT_LT(rms, 0.3) << run.output;

  auto doc = Open(dir.File("scene.kpf"));
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(doc->cameras[i - 1].IsSolved()) << i;
  auto distance = [](const Point3& a, const Point3& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
  };
  auto solved = [&](int p) {
    Point3 w;
    doc->GetWorldPoint(p, w.x, w.y, w.z);
    return w;
  };
  for (int p = 1; p <= 20; ++p) ASSERT_TRUE(doc->IsWorldPointSet(p)) << p;
  // Photographs alone do not fix a model's size, nor its place or direction. Distances ignore the
  // latter two, and one known distance settles the first: 10 in the scene against 2 in the model
  // would make the scale 5.
  const double scale = distance(scene.point(1), scene.point(2)) / distance(solved(1), solved(2));
  double size = 0, worst = 0;
  // Goes through the 20 * 19 / 2 = 190 pairs and sets the largest error against the largest
  // distance in the scene, so short distances are not held to 1 % of their own length.
  for (int p = 1; p <= 20; ++p) {
    for (int q = p + 1; q <= 20; ++q) {
      const double truth = distance(scene.point(p), scene.point(q));
      size = std::max(size, truth);
      worst = std::max(worst, std::fabs(scale * distance(solved(p), solved(q)) - truth));
    }
  }
  EXPECT_LT(worst, 0.01 * size) << "largest error " << worst << " of " << size;

  // And on to the files other programs read.
  run = RunCli("export-colmap scene.kpf sparse", true, dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "image path: " + dir.path() + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("sparse/points3D.txt")));
  run = RunCli("export-ply scene.kpf scene.ply", true, dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(test::ReadText(dir.File("scene.ply")).substr(0, 4), "ply\n");
}

}  // namespace
}  // namespace korvanel

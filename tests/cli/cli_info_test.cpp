/*
 * Checks what the info command prints about a project, and how the frame and reset commands change
 * one or refuse to. The tests build a project in memory, save it, run the tool on the file and
 * compare the printed text, since the saved file is all that the tool sees of the document.
 * Failures return 1 with their message and usage errors return 2. Where a command is refused, the
 * project file is compared with its earlier text to show that nothing was saved.
 */
#include <gtest/gtest.h>

#include "model/photo_fixture.h"
#include "support/camera_jpeg.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

class CliInfoTest : public test::PhotoTest {
 protected:
  std::string Quoted(const std::string& path) const { return "'" + path + "'"; }
};

TEST_F(CliInfoTest, PrintsThePhotographsAndTheCounts) {
  // The widths differ by one pixel so that mixed up photographs would show in the output.
  auto doc = NewProject({Photo("a.bmp", 20, 16), Photo("b.bmp", 21, 16)});
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->imageCount, 2);
  // Two points carry three marks, and the count of image points is one of marks: 3, not 2.
  doc->SetPoint(1, 1, 1.0, 1.0);
  doc->SetPoint(1, 2, 2.0, 1.0);
  doc->SetPoint(2, 2, 3.0, 1.0);
  doc->AddLine(1, 2);
  // Only points 1 and 2 exist, so the polygon repeats them; it is here to be counted.
  doc->AddPolygon(1, {1, 2, 1, 2});
  // Setting alpha on one camera is enough for it to count as solved; the other keeps its initial
  // values, hence the count of 1.
  doc->cameras[1].alpha = 1.0;
  doc->SetWorldPoint(2, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0);
  ASSERT_TRUE(doc->OnSaveDocument(dir.File("house.kpf")));

  auto info = RunCli("info " + Quoted(dir.File("house.kpf")));
  EXPECT_EQ(info.status, 0);
  // The whole text is compared, so the order of the lines counts and an extra line fails the test.
  EXPECT_EQ(info.output, "photograph 1: " + dir.File("a.bmp") + " 20x16\n" +  //
                             "focal length 1: 50 mm\n"
                             "photograph 2: " +
                             dir.File("b.bmp") + " 21x16\n" +
                             "focal length 2: 50 mm\n"
                             "image points: 3\n"
                             "lines: 1\n"
                             "polygons: 1\n"
                             "cameras solved: 1\n"
                             "world points solved: 1\n"
                             "scale: none\n"
                             "frame: none\n");

  // The scale, and photographs found beside a moved project under their new paths.
  doc->scaleLine = 1;
  // Printed with six significant digits: 1234.5678 becomes 1234.57.
  doc->scaleLength = 1234.5678;
  ASSERT_TRUE(doc->OnSaveDocument(dir.File("house.kpf")));
  test::TempDir moved;
  // After the move the paths stored in the project lead nowhere, so the photographs can only be
  // found in the project's new directory.
  for (const char* name : {"house.kpf", "a.bmp", "b.bmp"}) {
    std::filesystem::rename(dir.File(name), moved.File(name));
  }
  info = RunCli("info " + Quoted(moved.File("house.kpf")));
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.output.find("photograph 2: " + moved.File("b.bmp") + " 21x16\n"),
            std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("\nscale: line 1, 1234.57 mm\n"), std::string::npos) << info.output;
}

TEST_F(CliInfoTest, NamesTheExifAFocalLengthCameFromWhenThePhotographStillGivesIt) {
  KORVANEL_SKIP_WITHOUT_CAMERA_WRITERS();
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
  // returns the path.
  auto camera = [this](const std::string& name, const std::string& tags) {
    EXPECT_TRUE(test::WriteCameraJpeg(dir.File(name), 400, 300, tags));
    return dir.File(name);
  };
  auto doc = NewProject({camera("wide.jpg", "-FocalLengthIn35mmFormat=28")});
  ASSERT_NE(doc, nullptr);
  // Switched off before more photographs are added, so that each can keep a focal length of its
  // own.
  doc->settings.sameCamera = 0;
  // 4.1 mm on 400 px at 3000/7 px per cm, 9.333 mm: 4.1 x 35 / 9.333 = 15.375 mm. The tagged
  // 28 mm is for a 36 mm wide frame: 27.2222 mm, kept to 6 decimals.
  const std::string sensor = camera(
      "sensor.jpg",
      "-FocalLength=4.1 -FocalPlaneXResolution=428.571428571429 -FocalPlaneResolutionUnit=cm");
  // AddImages takes its file names from this queued answer, so the push comes first. The order of
  // the list makes these photographs 2, 3 and 4.
  services.prompts.Push(std::vector<std::string>{
      sensor, camera("tele.jpg", "-FocalLengthIn35mmFormat=85"), Photo("plain.bmp", 400, 300)});
  doc->AddImages();
  ASSERT_EQ(doc->imageCount, 4);
  // Index 2 is photograph 3. Its tag would give 85 x 35 / 36 = 82.6389 mm; 90 no longer agrees
  // with it, so info must not name the EXIF as the source.
  doc->focalLengthsMm[2] = 90.0;  // typed over the EXIF value
  ASSERT_TRUE(doc->OnSaveDocument(dir.File("p.kpf")));

  auto info = RunCli("info " + Quoted(dir.File("p.kpf")));
  EXPECT_EQ(info.status, 0);
  const std::string expected[] = {
      "focal length 1: 27.2222 mm (EXIF 35 mm equivalent)\n",
      "focal length 2: 15.375 mm (EXIF focal length and sensor size)\n",
      "focal length 3: 90 mm\n",
      "focal length 4: 50 mm\n",
  };
  // The newline at the end of each expected line matters: it proves that no EXIF note follows the
  // 90 mm and 50 mm values.
  for (const std::string& line : expected) {
    EXPECT_NE(info.output.find(line), std::string::npos) << line << info.output;
  }
}

TEST_F(CliInfoTest, FrameSetsAndSavesTheFrameAndRefusesWhatTheCommandsRefuse) {
  auto doc = NewProject({Photo("a.bmp", 20, 16), Photo("b.bmp", 21, 16)});
  ASSERT_NE(doc, nullptr);
  for (int p = 1; p <= 3; ++p) doc->SetPoint(1, p, p, 1.0);
  doc->AddLine(1, 2);
  doc->AddLine(1, 3);
  const std::string project = dir.File("house.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(project));
  const std::string before = test::ReadText(project);

  struct Refusal {
    std::string args;
    int status;
    std::string message;
  };
  // Status 1 is for values the project cannot take, status 2 for arguments that cannot be read. In
  // the third case Z is given first, yet the message names Y, as the axes are set in a fixed
  // order.
  const Refusal refusals[] = {
      {"--x-axis 5", 1, "korvanel-cli: there is no line 5 for the X axis; nothing was saved\n"},
      // One line, one axis, as the Set commands refuse it; X, then Y, then Z.
      {"--x-axis 2 --y-axis 2", 1,
       "Line 2 is already the X axis.\nkorvanel-cli: nothing was saved\n"},
      {"--z-axis 1 --y-axis 1", 1,
       "Line 1 is already the Y axis.\nkorvanel-cli: nothing was saved\n"},
      {"--origin 4", 1, "korvanel-cli: there is no point 4 for the origin; nothing was saved\n"},
      {"--scale 1=0", 1,
       "korvanel-cli: the length of the scale line must be greater than 0 mm; nothing was "
       "saved\n"},
      {"--scale 1", 2, "korvanel-cli: --scale takes LINE=MM, not '1'\n"},
      {"--y-axis two", 2, "korvanel-cli: --y-axis takes a number, not 'two'\n"},
  };
  for (const Refusal& r : refusals) {
    auto run = RunCli("frame " + Quoted(project) + " " + r.args);
    EXPECT_EQ(run.status, r.status) << r.args;
    // Compares only the beginning, so more text may follow the message.
    EXPECT_EQ(run.output.substr(0, r.message.size()), r.message) << r.args;
    EXPECT_EQ(test::ReadText(project), before) << r.args;
  }

  const std::string copy = dir.File("copy.kpf");
  auto set = RunCli("frame " + Quoted(project) +
                    " --origin 3 --x-axis 1 --y-axis 2 --scale 2=8000 -o " + Quoted(copy));
  EXPECT_EQ(set.status, 0) << set.output;
  EXPECT_EQ(test::ReadText(project), before);
  auto info = RunCli("info " + Quoted(copy));
  EXPECT_NE(
      info.output.find("\nscale: line 2, 8000 mm\nframe: origin point 3, x axis line 1, y axis "
                       "line 2\n"),
      std::string::npos)
      << info.output;
}

TEST_F(CliInfoTest, MissingPhotographsAreRefusedUnlessAPhotoDirHasThem) {
  auto doc = NewProject({Photo("a.bmp", 20, 16), Photo("b.bmp", 20, 16)});
  ASSERT_NE(doc, nullptr);
  const std::string project = dir.File("house.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(project));
  test::TempDir photos;
  // The photographs go to a directory of their own, so neither the stored paths nor the project's
  // directory has them.
  for (const char* name : {"a.bmp", "b.bmp"})
    std::filesystem::rename(dir.File(name), photos.File(name));
  const std::string before = test::ReadText(project);

  auto refused = RunCli("reset " + Quoted(project));
  EXPECT_EQ(refused.status, 1);
  // rfind with position 0 can match only at the start, so a result of 0 means that the output
  // begins with this text.
  EXPECT_EQ(refused.output.rfind("Cannot find " + dir.File("a.bmp") + "\n\nLooked for it at:\n", 0),
            0u)
      << refused.output;
  EXPECT_EQ(test::ReadText(project), before);

  auto found = RunCli("reset " + Quoted(project) + " --photo-dir " + Quoted(photos.path()));
  EXPECT_EQ(found.status, 0) << found.output;
  // Run without --photo-dir: the reset must have saved the new paths for info to find the
  // photographs.
  auto info = RunCli("info " + Quoted(project));
  EXPECT_NE(info.output.find("photograph 2: " + photos.File("b.bmp") + " 20x16\n"),
            std::string::npos)
      << info.output;
}

TEST_F(CliInfoTest, FailuresPrintTheMessageAndUsageErrorsTheUsage) {
  // A project written by hand that names a photograph in a directory which is not there. The
  // places tried are listed in order, first the stored path, then the same file name beside the
  // project.
  test::WriteText(dir.File("p.kpf"), "1123\nx\n0\nBITMAP\n2\n1\n5\n/nowhere/a.bmp\n0\nEOF\n");
  auto missing = RunCli("info " + Quoted(dir.File("p.kpf")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "Cannot find /nowhere/a.bmp\n\nLooked for it at:\n/nowhere/a.bmp\n" +
                                dir.File("a.bmp") + "\n");
  // Messages go to standard error, nothing to standard output.
  EXPECT_EQ(RunCli("info " + Quoted(dir.File("p.kpf")), false).output, "");

  auto absent = RunCli("info " + Quoted(dir.File("absent.kpf")));
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.output, "Error opening input file " + dir.File("absent.kpf") + "\n");

  // One line is enough for the refusal: it reads 1124 where the project above begins with 1123.
  test::WriteText(dir.File("bad.kpf"), "1124\n");
  EXPECT_EQ(RunCli("info " + Quoted(dir.File("bad.kpf"))).output, "Not a valid Korvanel file\n");

  // The named files are not created here, so status 2 shows that the number of arguments is
  // checked before a file is opened; a missing project would give 1.
  for (const char* args : {"info", "info a.kpf b.kpf", "calculate", "table a.kpf b.kpf"}) {
    auto usage = RunCli(args);
    EXPECT_EQ(usage.status, 2) << args;
    EXPECT_NE(usage.output.find("usage: korvanel-cli"), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace korvanel

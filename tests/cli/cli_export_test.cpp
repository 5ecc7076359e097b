/*
 * Runs the export commands of the command line program on a small saved project, a square with one
 * polygon and one line, and checks the exit status, the printed text and the files left on disk.
 * The project is saved anew before each test, and some tests save a changed one over it before
 * they export. A finished export exits with 0, one that cannot be done with 1 and a message, and a
 * malformed command line with 2. Results are read back as text, as images and by outside readers,
 * and failed exports are also checked for files that should not be there.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/square_project.h"
#include "export/external_readers.h"
#include "image/raster_image.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

// Writes the square project before each test, so a test may save a different one to the same path
// without affecting the next.
class CliExportTest : public test::SquareProjectTest {
 protected:
  void SetUp() override { SaveSquareProject({0, 0, 0}); }
};

// Exports twice to the same path, first with the defaults and then with lines switched off; the
// second run replaces the first file without asking.
TEST_F(CliExportTest, ExportDxfWritesTheDrawingAndTakesSettings) {
  const std::string out = dir.File("house.dxf");
  auto run = RunCli("export-dxf " + Quoted(project) + " " + Quoted(out));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string text = test::ReadText(out);
  // DXF is pairs of a group code and a value: 0 starts an entity, 8 is its layer, 10, 20 and 30
  // are the start point and 11 begins the end point.
  EXPECT_NE(text.find("0\r\nLINE\r\n8\r\nLines\r\n10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n"
                      "-5.000000\r\n11\r\n1.000000\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("0\r\n3DFACE\r\n8\r\nFaces\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("0\r\nENDSEC\r\n0\r\nEOF\r\n"));
  const test::TempDir scratch;
  const std::string face =
      "3DFACE Faces 0.000000 0.000000 -5.000000 1.000000 0.000000 -5.000000 "
      "1.000000 1.000000 -5.000000 0.000000 1.000000 -5.000000";
  test::ExpectEzdxfReads(
      out, {"LINE Lines 0.000000 0.000000 -5.000000 1.000000 0.000000 -5.000000", face}, scratch);

  run = RunCli("export-dxf " + Quoted(project) + " " + Quoted(out) + " --set dxfExportLines=0");
  EXPECT_EQ(run.status, 0) << run.output;
  // The search is case sensitive and covers the whole file, so it would find a LINE entity but not
  // a layer called Lines.
  EXPECT_EQ(test::ReadText(out).find("LINE"), std::string::npos);
  test::ExpectEzdxfReads(out, {face}, scratch);
}

TEST_F(CliExportTest, ExportVrmlWritesTheWorldWithItsTextures) {
  const std::string out = dir.File("world.wrl");
  auto run = RunCli("export-vrml " + Quoted(project) + " " + Quoted(out) +
                    " --set textureWidth=64 --set textureHeight=32");
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string text = test::ReadText(out);
  EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n\r\n", 0), 0u);
  // The texture is named after the output file with a four digit number, and the address has no
  // folder, so the world and its pictures can be moved together.
  EXPECT_NE(text.find("texture ImageTexture { url \"world0000.jpg\" }"), std::string::npos);
  // The 1 by 1 size is a placeholder that loading replaces, so the 64 and 32 below come from the
  // file.
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("world0000.jpg")));
  EXPECT_EQ(texture.width(), 64);
  EXPECT_EQ(texture.height(), 32);
  test::ExpectTovrmlx3dReads(out, test::TempDir());
}

TEST_F(CliExportTest, ExportTexturesNumbersTheSelectedPolygons) {
  // Polygon 1 is listed twice but gives one texture, so roof0000.jpg exists and roof0001.jpg does
  // not. The given name roof.jpg is just the pattern for the numbered files and is not written
  // itself.
  auto run = RunCli("export-textures " + Quoted(project) + " " + Quoted(dir.File("roof.jpg")) +
                    " --polygons 1,1 --set textureWidth=16");
  EXPECT_EQ(run.status, 0) << run.output;
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("roof0000.jpg")));
  EXPECT_EQ(texture.width(), 16);
  // The command sets the width alone, so the height keeps the value it has without a setting.
  EXPECT_EQ(texture.height(), 512);
  EXPECT_FALSE(std::filesystem::exists(dir.File("roof0001.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("roof.jpg")));

  // An unknown number refuses the whole list before anything is written: not even polygon 1, which
  // exists, gets its x0000.jpg.
  run = RunCli("export-textures " + Quoted(project) + " " + Quoted(dir.File("x.jpg")) +
               " --polygons 1,2");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "The project has no polygon 2\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("x0000.jpg")));
}

// The batch tool on a full disk (a file size limit whose signal the shell ignores): the textures
// are not written, and the older files it would have replaced stay. (Before, exit 1 and the older
// files were gone.)
TEST_F(CliExportTest, ExportTexturesOnAFullDiskKeepsTheOlderFiles) {
  const std::string older = dir.File("roof0000.jpg");
  test::WriteText(older, "older");
  const std::string output = dir.File("output.txt");
  // An ignored signal stays ignored in the program the shell starts, so a write past the limit
  // fails with an error instead of killing it. The limit belongs to this shell and its children
  // and leaves the test process alone. It covers output.txt as well, so the messages have to stay
  // short enough to fit.
  const std::string command = "trap '' XFSZ; ulimit -f 1; " + std::string(KORVANEL_CLI) +
                              " export-textures " + Quoted(project) + " " +
                              Quoted(dir.File("roof.jpg")) + " --polygons 1 >" + Quoted(output) +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, and the exit code in it means something only if the program
  // ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  // After libjpeg's own line about the disk.
  EXPECT_TRUE(test::ReadText(output).ends_with("These texture files could not be written:\n" +
                                               older + "\nkorvanel-cli: could not write " + older +
                                               ": File too large\n"))
      << test::ReadText(output);
  EXPECT_EQ(test::ReadText(older), "older");
}

TEST_F(CliExportTest, FailuresShowTheMessageAndExitWithOne) {
  // The folder does not exist and the export must not create it. The path is quoted without its
  // ending: the shell joins the quoted part and the .dxf that follows into one word.
  const std::string nowhere = Quoted(dir.File("missing/out"));
  struct Case {
    std::string command;
    std::string message;
  };
  // The message box's text, then the file and the system's reason.
  auto why = [&](const std::string& name) {
    return "korvanel-cli: could not write " + dir.File("missing/" + name) +
           ": No such file or directory\n";
  };
  // The case with textureWidth=2 has no file and reason after its message, because it is refused
  // before any file is opened; the check after the loop confirms that w.wrl was not created.
  const Case cases[] = {
      {"export-dxf " + Quoted(project) + " " + nowhere + ".dxf",
       "Unable to open file\n" + why("out.dxf")},
      {"export-vrml " + Quoted(project) + " " + nowhere + ".wrl",
       "Unable to open file\n" + why("out.wrl")},
      {"export-vrml " + Quoted(project) + " " + Quoted(dir.File("w.wrl")) + " --set textureWidth=2",
       "Out of Memory. Please consult the manual.\n"},
      {"export-textures " + Quoted(project) + " " + nowhere + ".jpg --polygons 1",
       "These texture files could not be written:\n" + dir.File("missing/out0000.jpg") + "\n" +
           why("out0000.jpg")},
  };
  for (const Case& c : cases) {
    const auto run = RunCli(c.command);
    EXPECT_EQ(run.status, 1) << c.command;
    EXPECT_EQ(run.output, c.message) << c.command;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("w.wrl")));
}

// The project has points and a line but was never calculated, so the refusal is about the missing
// model and not about an empty drawing.
TEST_F(CliExportTest, AProjectWithoutAModelIsNotExported) {
  auto doc = NewProject({Photo("b.bmp", 640, 480)});
  ASSERT_NE(doc, nullptr);
  doc->SetPoint(1, 1, 100, 100);
  doc->SetPoint(1, 2, 200, 100);
  doc->AddLine(1, 2);
  const std::string bare = dir.File("bare.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(bare));
  for (const char* verb : {"export-dxf", "export-vrml", "export-obj"}) {
    const std::string out = dir.File(std::string("out.") + verb);
    const auto run = RunCli(std::string(verb) + " " + Quoted(bare) + " " + Quoted(out));
    EXPECT_EQ(run.status, 1) << verb;
    EXPECT_EQ(run.output, "There is no calculated model to export.\n") << verb;
    EXPECT_FALSE(std::filesystem::exists(out)) << verb;
  }
}

// A model with nothing an export writes: exit 1 and the sentence that says what is missing.
TEST_F(CliExportTest, NothingToWriteFailsWithWhatIsMissing) {
  // An empty message stands for an export that must succeed; the checks below derive the expected
  // status and the existence of the output from it.
  struct Case {
    std::string verb, out, message;
  };
  const auto run = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const std::string out = dir.File(c.out);
      const auto result = RunCli(c.verb + " " + Quoted(project) + " " + Quoted(out));
      EXPECT_EQ(result.status, c.message.empty() ? 0 : 1) << c.verb;
      if (!c.message.empty()) {
        EXPECT_EQ(result.output, c.message) << c.verb;
      }
      EXPECT_EQ(std::filesystem::exists(out), c.message.empty()) << c.verb;
    }
  };
  // The square's points, without its polygon and line.
  SaveSquareProject({0, 0, 0}, [](CKorvanelDoc& doc) {
    doc.DeletePolygon(1);
    doc.DeleteLine(1);
  });
  run({{"export-dxf", "a.dxf", "There are no lines or polygons to export.\n"},
       {"export-vrml", "a.wrl", "There are no polygons to export.\n"},
       {"export-obj", "a.obj", "There are no polygons to export.\n"},
       {"export-gltf", "a.glb", "There are no polygons to export.\n"},
       {"export-ply", "a.ply", ""},
       {"export-colmap", "sparse", ""}});
  // The camera alone.
  SaveSquareProject({0, 0, 0}, [](CKorvanelDoc& doc) {
    // Resets the four solved points and keeps the camera, so the model exists but has no points.
    for (int p = 1; p <= 4; ++p) doc.worldPoints[p - 1] = WorldPoint{};
  });
  // The names differ from the first round, where a.ply and sparse were written; with the old names
  // the check that no output exists would fail.
  run({{"export-ply", "b.ply", "There are no points to export.\n"},
       {"export-colmap", "sparse2", "There are no points to export.\n"}});
}

// Covers missing and extra arguments, unknown options and settings, a value that is not a number,
// and polygon lists. The list is required for textures, refused for DXF, and may hold neither an
// empty entry nor 0.
TEST_F(CliExportTest, UsageErrorsExitWithTwo) {
  const std::string p = Quoted(project);
  for (const std::string& args :
       {"export-dxf " + p, "export-dxf " + p + " a.dxf extra", "export-vrml " + p + " a.wrl --set",
        "export-vrml " + p + " a.wrl --set noSuchSetting=1",
        "export-vrml " + p + " a.wrl --set textureWidth=nan", "export-dxf " + p + " a.dxf --bogus",
        "export-textures " + p + " a.jpg", "export-textures " + p + " a.jpg --polygons 1,,2",
        "export-textures " + p + " a.jpg --polygons 0",
        "export-dxf " + p + " a.dxf --polygons 1"}) {
    EXPECT_EQ(RunCli(args, false).status, 2) << args;
  }
  // The commands use relative names, so a file written by mistake would land in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("a.dxf"));
}

TEST_F(CliExportTest, ExportObjWritesTheMeshItsLibraryAndTexturesAndTakesSettings) {
  const std::string out = dir.File("mesh.obj");
  auto run = RunCli("export-obj " + Quoted(project) + " " + Quoted(out) +
                    " --set textureWidth=64 --set textureHeight=32");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  std::string text = test::ReadText(out);
  EXPECT_EQ(text.rfind("# File exported from Korvanel modeling software\r\nmtllib mesh.mtl\r\n", 0),
            0u)
      << text;
  // Millimetres in the model frame, which without axis lines is the solver's moved by (1, 1, 1).
  EXPECT_NE(text.find("\r\nv 1000.000000 1000.000000 "), std::string::npos) << text;
  // Each corner is a vertex and a texture coordinate index, both counted from 1, and the face is
  // the last line of the file.
  EXPECT_TRUE(text.ends_with("f 1/1 2/2 3/3 4/4\r\n"));
  EXPECT_EQ(text.find("\r\nl "), std::string::npos);  // lines are off by default
  EXPECT_NE(test::ReadText(dir.File("mesh.mtl")).find("map_Kd mesh0000.jpg\r\n"),
            std::string::npos);
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("mesh0000.jpg")));
  EXPECT_EQ(texture.width(), 64);
  EXPECT_EQ(texture.height(), 32);

  // The same path is used again, so the mesh and its library must both be rewritten: the old
  // library still had a map_Kd line, which may not survive with textures off.
  run = RunCli("export-obj " + Quoted(project) + " " + Quoted(out) +
               " --set vrmlExportLines=1 --set vrmlExportTexture=0");
  EXPECT_EQ(run.status, 0) << run.output;
  text = test::ReadText(out);
  EXPECT_NE(text.find("\r\ng lines\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nl 1 2\r\n"), std::string::npos) << text;
  // The line and the face share the vertices of their points.
  EXPECT_TRUE(text.ends_with("f 1/1 2/2 3/3 4/4\r\n"));
  EXPECT_EQ(test::ReadText(dir.File("mesh.mtl")).find("map_Kd"), std::string::npos);
}

TEST_F(CliExportTest, FailuresExitWithOneAndUsageErrorsWithTwo) {
  auto run = RunCli("export-obj " + Quoted(project) + " " + Quoted(dir.File("missing/m.obj")));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "Unable to open file\nkorvanel-cli: could not write " +
                            dir.File("missing/m.obj") + ": No such file or directory\n");
  // The texture size is refused before the export opens a file, so neither the mesh nor its
  // library is left behind.
  run = RunCli("export-obj " + Quoted(project) + " " + Quoted(dir.File("m.obj")) +
               " --set textureHeight=1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "Out of Memory. Please consult the manual.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.obj")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.mtl")));

  const std::string p = Quoted(project);
  for (const std::string& args : {"export-obj " + p, "export-obj " + p + " a.obj extra",
                                  "export-obj " + p + " a.obj --set noSuchSetting=1",
                                  "export-obj " + p + " a.obj --polygons 1"}) {
    EXPECT_EQ(RunCli(args, false).status, 2) << args;
  }
  EXPECT_FALSE(std::filesystem::exists("a.obj"));
}

// Without a dialog that could ask, an export never replaces its own project, by whatever path.
TEST_F(CliExportTest, AnExportNeverReplacesItsProject) {
  const std::string before = test::ReadText(project);
  const std::string link = dir.File("link.kpf");
  std::filesystem::create_symlink(project, link);
  for (const char* command : {"export-dxf", "export-vrml", "export-obj"}) {
    // The link has a different name but leads to the same file, so comparing the two paths as text
    // would not be enough to protect the project.
    for (const std::string& out : {project, link}) {
      auto run = RunCli(std::string(command) + " " + Quoted(project) + " " + Quoted(out));
      EXPECT_EQ(run.status, 1) << command;
      EXPECT_EQ(run.output, "korvanel-cli: the output would replace the project\n") << command;
    }
  }
  // The content is compared as well as the message, since an export that opened the file before
  // refusing would already have emptied it.
  EXPECT_EQ(test::ReadText(project), before);
}

}  // namespace
}  // namespace korvanel

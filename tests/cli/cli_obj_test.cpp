/*
 * Runs the export-obj command on a saved project and checks the mesh, its material library and the
 * texture image it writes. The fixture saves one project per test, and the tests vary the output
 * path and the settings given with --set. The expected numbers follow from the fixture's square
 * and line, so changing its geometry means changing the expected vertices and indices too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "image/raster_image.h"
#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

class CliObjTest : public test::PhotoTest {
 protected:
  // A saved project: one 640 x 480 photograph with a front camera (c = 400), the unit square at
  // z = 5 as polygon 1 and its first edge as line 1.
  void SetUp() override {
    auto doc = NewProject({Photo("a.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    CameraRecord& camera = doc->cameras[0];
    camera.alpha = camera.beta = camera.gamma = 0;
    camera.X0 = camera.Y0 = camera.Z0 = 0;
    camera.c = 400;
    camera.k1 = camera.k2 = 0;
    camera.imageWidth = 640;
    camera.imageHeight = 480;
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      // At z = 5 one world unit covers 400 / 5 = 80 pixels from the image centre (320, 240). Image
      // y runs downwards, hence the minus: corner (1, 1) lies at (400, 160).
      doc->SetPoint(1, k + 1, 320 + 80 * corners[k][0], 240 - 80 * corners[k][1]);
      doc->SetWorldPoint(k + 1, corners[k][0], corners[k][1], 5, 0, 0, 0);
    }
    doc->AddPolygon(1, {1, 2, 3, 4});
    doc->AddLine(1, 2);
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }

  std::string Quoted(const std::string& path) const { return "'" + path + "'"; }

  // The base class is constructed first, so dir already exists when this initializer uses it.
  std::string project = dir.File("house.kpf");
};

TEST_F(CliObjTest, ExportObjWritesTheMeshItsLibraryAndTexturesAndTakesSettings) {
  const std::string out = dir.File("mesh.obj");
  auto run = RunCli("export-obj " + Quoted(project) + " " + Quoted(out) +
                    " --set textureWidth=64 --set textureHeight=32");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  std::string text = test::ReadText(out);
  EXPECT_EQ(text.rfind("# File exported from Korvanel modeling software\r\nmtllib mesh.mtl\r\n", 0),
            0u)
      << text;
  // Z changes its sign on export: the corner (1, 1, 5) is written with -5.
  EXPECT_NE(text.find("v 1.000000 1.000000 -5.000000\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("f 1/1 2/2 3/3 4/4\r\n"));
  EXPECT_EQ(text.find("\r\nl "), std::string::npos);  // lines are off by default
  EXPECT_NE(test::ReadText(dir.File("mesh.mtl")).find("map_Kd mesh0000.jpg\r\n"),
            std::string::npos);
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("mesh0000.jpg")));
  EXPECT_EQ(texture.width(), 64);
  EXPECT_EQ(texture.height(), 32);

  run = RunCli("export-obj " + Quoted(project) + " " + Quoted(out) +
               " --set vrmlExportLines=1 --set vrmlExportTexture=0");
  EXPECT_EQ(run.status, 0) << run.output;
  text = test::ReadText(out);
  EXPECT_NE(text.find("\r\ng lines\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nl 1 2\r\n"), std::string::npos) << text;
  // With lines exported, four vertices come before the polygon's own, so its corners move from 1
  // .. 4 to 5 .. 8. The texture coordinates still count from 1, even with the texture turned off.
  EXPECT_TRUE(text.ends_with("f 5/1 6/2 7/3 8/4\r\n"));
  EXPECT_EQ(test::ReadText(dir.File("mesh.mtl")).find("map_Kd"), std::string::npos);
}

TEST_F(CliObjTest, FailuresExitWithOneAndUsageErrorsWithTwo) {
  auto run = RunCli("export-obj " + Quoted(project) + " " + Quoted(dir.File("missing/m.obj")));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "Unable to open file\n");
  // The setting's name is accepted, so this is a failed export with status 1, not a usage error,
  // and neither output file may remain.
  run = RunCli("export-obj " + Quoted(project) + " " + Quoted(dir.File("m.obj")) +
               " --set textureHeight=1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "Out of Memory. Please consult the manual.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.obj")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.mtl")));

  const std::string p = Quoted(project);
  // In turn: no output path, one argument too many, an unknown setting and an unknown option.
  for (const std::string& args : {"export-obj " + p, "export-obj " + p + " a.obj extra",
                                  "export-obj " + p + " a.obj --set noSuchSetting=1",
                                  "export-obj " + p + " a.obj --polygons 1"}) {
    EXPECT_EQ(RunCli(args, false).status, 2) << args;
  }
  // The relative path a.obj is looked up in the test's working directory; a usage error must not
  // leave an output file there.
  EXPECT_FALSE(std::filesystem::exists("a.obj"));
}

}  // namespace
}  // namespace korvanel

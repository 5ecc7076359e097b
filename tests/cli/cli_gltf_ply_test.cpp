/*
 * Exports a small solved project as glTF and PLY through the command-line tool and reads the
 * written bytes back. The fixture saves the same project before each test, so no calculation has
 * to run first. A good export prints nothing and returns 0, a refusal or failed write returns 1
 * with a message, and wrong arguments return 2. The refusal cases also check that the project file
 * keeps its bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/square_project.h"
#include "export/gltf_readers.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

// The square, and a fifth point solved off the polygon.
class CliGltfPlyTest : public test::SquareProjectTest {
 protected:
  // Point 5 is in no polygon, so it shows whether an export goes by solved points or by polygons;
  // the PLY test counts on it for its five vertices.
  void SetUp() override {
    SaveSquareProject({0.01, 0.02, 0.03}, [](CKorvanelDoc& doc) {
      doc.SetPoint(1, 5, 100, 100);
      doc.SetWorldPoint(5, 2, 2, 6, 0.01, 0.01, 0.01);
    });
  }
};

TEST_F(CliGltfPlyTest, ExportGltfWritesOneValidFileAndTakesSettings) {
  const std::string out = dir.File("house.glb");
  auto run = RunCli("export-gltf " + Quoted(project) + " " + Quoted(out) +
                    " --set textureWidth=64 --set textureHeight=32 --set vrmlExportLines=1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string bytes = test::ReadText(out);
  // A binary glTF begins with a 12 byte header and an 8 byte chunk header, so the JSON starts at
  // byte 20. The size is asserted first because substr throws when it starts past the end.
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  // Cuts at the type of the binary chunk. The four length bytes before that type stay at the end
  // of the string, which does not matter to the searches.
  const std::string json = bytes.substr(20, bytes.find("BIN", 20) - 20);
  EXPECT_NE(json.find("\"mode\":1"), std::string::npos) << json;  // the line
  EXPECT_NE(json.find("\"mimeType\":\"image/jpeg\""), std::string::npos);
  // The texture is inside: no file beside it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("house0000.jpg")));
  {
    const test::TempDir scratch;
    SCOPED_TRACE("validator");
    if (test::HaveGltfValidator()) test::ExpectKhronosValid(out, scratch);
  }

  // Writes to the same path again, so the second export also has to replace an existing file.
  run = RunCli("export-gltf " + Quoted(project) + " " + Quoted(out) + " --set vrmlExportTexture=0");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(test::ReadText(out).find("image/jpeg"), std::string::npos);
}

TEST_F(CliGltfPlyTest, ExportPlyWritesEverySolvedPointAndTakesNoSettings) {
  const std::string out = dir.File("points.ply");
  auto run = RunCli("export-ply " + Quoted(project) + " " + Quoted(out));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string bytes = test::ReadText(out);
  const std::string end = "end_header\n";
  const std::size_t header = bytes.find(end);
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(bytes.find("\nelement vertex 5\n"), std::string::npos);
  // After the header come 5 x 27 = 135 bytes of vertices and nothing else.
  EXPECT_EQ(bytes.size(), header + end.size() + 5 * 27);

  // Nothing in the settings changes a point cloud: a --set is a usage error.
  run = RunCli(
      "export-ply " + Quoted(project) + " " + Quoted(dir.File("b.ply")) + " --set textureWidth=64",
      false);
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.ply")));
}

TEST_F(CliGltfPlyTest, RefusalsFailuresAndUsageErrors) {
  // This project has a mark but nothing solved, so there is no model to export.
  auto doc = NewProject({Photo("b.bmp", 640, 480)});
  ASSERT_NE(doc, nullptr);
  doc->SetPoint(1, 1, 100, 100);
  const std::string bare = dir.File("bare.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(bare));
  const std::string before = test::ReadText(project);
  for (const std::string verb : {"export-gltf", "export-ply"}) {
    SCOPED_TRACE(verb);
    const std::string out = dir.File("out." + verb);
    auto run = RunCli(verb + " " + Quoted(bare) + " " + Quoted(out));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "There is no calculated model to export.\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // The directory does not exist, so the write itself fails: status 1, not a usage error.
    run = RunCli(verb + " " + Quoted(project) + " " + Quoted(dir.File("missing/out")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Unable to open file\nkorvanel-cli: could not write " +
                              dir.File("missing/out") + ": No such file or directory\n");

    run = RunCli(verb + " " + Quoted(project) + " " + Quoted(project));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "korvanel-cli: the output would replace the project\n");

    // The output is left out, one argument is too many, or the option is unknown to these
    // commands. Running in dir.path() puts a stray output named a where the last check looks for
    // it.
    for (const std::string& args :
         {verb + " " + Quoted(project), verb + " " + Quoted(project) + " a b",
          verb + " " + Quoted(project) + " a --polygons 1"}) {
      EXPECT_EQ(RunCli(args, false, dir.path()).status, 2) << args;
    }
  }
  EXPECT_EQ(test::ReadText(project), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a")));
}

}  // namespace
}  // namespace korvanel

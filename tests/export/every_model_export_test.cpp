// What every model export does alike, whatever it writes: it refuses a project without a
// calculated model before any dialog, asks for the file in the one dialog form its command shares
// with the others, opens beside a saved project, and writes its files whole or not at all, a
// previous file kept when the write fails; a texture size the raster cannot have is memory
// exhaustion before anything is written. One table of the exports; each test runs for each.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/colmap_export.h"
#include "export/dxf_export.h"
#include "export/export_commands.h"
#include "export/gltf_export.h"
#include "export/obj_export.h"
#include "export/ply_export.h"
#include "export/vrml_export.h"
#include "export_fixture.h"
#include "external_readers.h"
#include "framework/command_ids.h"
#include "framework/command_target.h"
#include "framework/out_of_memory.h"
#include "ply_header.h"
#include "support/file_size_limit.h"

namespace korvanel::test {
namespace {

// One model export, as the shared tests see it.
struct ModelExport {
  const char* name;
  const char* extension;
  int command;
  const char* title;   // of the save dialog
  const char* filter;  // of the save dialog
  ExportStatus (*toPath)(const CKorvanelDoc&, const std::string&);
  ExportStatus (*throughDialog)(const CKorvanelDoc&);
  bool textures;  // writes the polygons' textures, into files of their own or embedded
  // For the square model (ExportsTest::AddSquareModel) written to house.EXT: how the file
  // starts, the files in the folder afterwards, and the status-bar text.
  std::string squareStart;
  std::vector<std::string> squareFiles;
  const char* squareStatus;
  // Where the format's tests check their files with an independent reader, the same check of
  // the square model's file; empty otherwise.
  std::function<void(const std::string& path, const TempDir& scratch)> readBack;
};

void PrintTo(const ModelExport& e, std::ostream* out) {
  *out << e.name;
}

const ModelExport kModelExports[] = {
    {"DXF",
     ".dxf",
     cmd::kExportDxf,
     "Export DXF",
     "DXF Files (*.dxf)|*.dxf||",
     ExportDxfToPath,
     ExportDxf,
     false,
     "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n999\r\nCreated using Korvanel\r\n"
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n",
     {"house.dxf"},
     "Exported house.dxf: 1 line, 1 polygon",
     [](const std::string& path, const TempDir& scratch) {
       ExpectEzdxfReads(path,
                        {"LINE Lines 0.000000 0.000000 -5.000000 1.000000 0.000000 -5.000000",
                         "3DFACE Faces 0.000000 0.000000 -5.000000 1.000000 0.000000 -5.000000 "
                         "1.000000 1.000000 -5.000000 0.000000 1.000000 -5.000000"},
                        scratch);
     }},
    {"VRML",
     ".wrl",
     cmd::kExportVrml,
     "Export VRML",
     "VRML Files (*.wrl)|*.wrl||",
     ExportVrmlToPath,
     ExportVrml,
     true,
     "#VRML V2.0 utf8\r\n",
     {"house.wrl", "house0000.jpg"},
     "Exported house.wrl: 1 polygon, 1 texture",
     [](const std::string& path, const TempDir& scratch) {
       ExpectVrmlReadersAccept(path, scratch, 1, 0, 1);
     }},
    {"OBJ",
     ".obj",
     cmd::kExportObj,
     "Export OBJ",
     "OBJ Files (*.obj)|*.obj||",
     ExportObjToPath,
     ExportObj,
     true,
     "# File exported from Korvanel modeling software\r\nmtllib house.mtl\r\n",
     {"house.mtl", "house.obj", "house0000.jpg"},
     "Exported house.obj: 1 polygon, 1 texture",
     {}},
    {"glTF",
     ".glb",
     cmd::kExportGltf,
     "Export glTF",
     "glTF Files (*.glb)|*.glb||",
     ExportGltfToPath,
     ExportGltf,
     true,
     "glTF",
     {"house.glb"},
     "Exported house.glb",
     {}},
    {"PLY",
     ".ply",
     cmd::kExportPointCloud,
     "Export Point Cloud",
     "PLY Files (*.ply)|*.ply||",
     ExportPointCloudToPath,
     ExportPointCloud,
     false,
     PlyHeader(4),
     {"house.ply"},
     "Exported house.ply: 4 points",
     {}},
};

std::string Name(const testing::TestParamInfo<ModelExport>& info) {
  return info.param.name;
}

class ExportsTest : public ExportTest, public testing::WithParamInterface<ModelExport> {
 protected:
  // The unit square at z = 5 on a solved photograph, its edge 1-2 also a line; small textures.
  void AddSquareModel() {
    AddSquare(AddSolvedPhotograph(), 1, 5);
    doc.AddLine(1, 2);
    doc.settings.textureWidth = doc.settings.textureHeight = 8;
  }
  std::string File(const char* stem) const { return dir.File(stem + std::string(e.extension)); }
  void WritePrevious(const std::string& path) const {
    std::ofstream(path, std::ios::binary) << "previous";
  }

  const ModelExport& e = GetParam();
};

// Projects with marks but nothing calculated, or whose calculation was reset.
struct UnsolvedProject {
  const char* name;
  std::function<void(CKorvanelDoc&)> make;
};

const UnsolvedProject kUnsolvedProjects[] = {
    {"point numbers only", [](CKorvanelDoc& d) { d.highestPointNumber = 2; }},
    {"a line and a polygon",
     [](CKorvanelDoc& d) {
       d.AddLine(1, 2);
       d.AddPolygon(1, {1, 2, 3, 4});
     }},
    {"a photograph whose square's points were reset",
     [](CKorvanelDoc& d) {
       d.imageCount = 1;
       d.images[0] = std::make_unique<RasterImage>(64, 48);
       d.imagePaths[0] = "photo1.bmp";
       for (int p = 1; p <= 4; ++p) d.SetWorldPoint(p, p % 2, p / 2, 5, 0.001, 0.001, 0.001);
       d.highestPointNumber = 4;
       d.AddPolygon(1, {1, 2, 3, 4});
       for (int p = 1; p <= 4; ++p) d.worldPoints[p - 1] = WorldPoint{};
     }},
};

TEST_P(ExportsTest, AProjectWithoutACalculatedModelIsRefusedBeforeAnyDialog) {
  for (const UnsolvedProject& unsolved : kUnsolvedProjects) {
    SCOPED_TRACE(unsolved.name);
    HeadlessServices own;
    CKorvanelDoc project(own.Get());
    unsolved.make(project);
    EXPECT_EQ(e.toPath(project, File("house")), ExportStatus::kFailed);
    EXPECT_EQ(own.prompts.MessageTexts(), std::vector<std::string>{kNoModelToExportMessage});
    own.prompts.ClearRecord();
    EXPECT_EQ(e.throughDialog(project), ExportStatus::kFailed);
    EXPECT_EQ(own.prompts.MessageTexts(), std::vector<std::string>{kNoModelToExportMessage});
    EXPECT_TRUE(own.prompts.fileDialogs().empty()) << "no dialog before the refusal";
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST_P(ExportsTest, TheCommandAsksForTheFileInTheSharedFormAndReplacesIt) {
  AddSquareModel();
  CommandState state;
  state.enabled = false;
  EXPECT_TRUE(OnUpdateExportCommand(e.command, state));
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(OnExportCommand(doc, cmd::kUndo)) << "only the export commands are taken";

  const std::string path = File("house");
  WritePrevious(path);
  services.prompts.Push(path);
  EXPECT_EQ(e.throughDialog(doc), ExportStatus::kDone);
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& request = services.prompts.fileDialogs()[0];
  EXPECT_EQ(request.title, e.title);
  EXPECT_EQ(request.filter, e.filter);
  EXPECT_EQ(request.initialName, std::string("*") + e.extension);
  EXPECT_EQ(request.defaultExtension, e.extension);
  EXPECT_TRUE(request.hideReadOnly);
  EXPECT_TRUE(request.overwritePrompt);
  EXPECT_FALSE(request.multiSelect);
  EXPECT_EQ(ReadFile(path).rfind(e.squareStart, 0), 0u);
  EXPECT_EQ(dir.Names(), e.squareFiles) << "no temporary file left";
  EXPECT_EQ(services.status.last(), e.squareStatus);
  EXPECT_TRUE(services.prompts.messages().empty());

  // The document command runs the same export.
  WritePrevious(path);
  services.prompts.Push(path);
  EXPECT_TRUE(OnExportCommand(doc, e.command));
  EXPECT_EQ(services.prompts.fileDialogs().size(), 2u);
  EXPECT_EQ(ReadFile(path).rfind(e.squareStart, 0), 0u);
  EXPECT_EQ(dir.Names(), e.squareFiles);
  EXPECT_TRUE(services.prompts.messages().empty());
  if (e.readBack) e.readBack(path, dir);
}

TEST_P(ExportsTest, CancellingTheDialogWritesNothing) {
  AddSquareModel();
  services.prompts.Push(std::nullopt);
  EXPECT_EQ(e.throughDialog(doc), ExportStatus::kCancelled);
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_P(ExportsTest, ASavedProjectsExportOpensBesideItUnderItsName) {
  AddSquareModel();
  doc.SetPathName("/survey/site 4/house.v2.kpf", false);
  EXPECT_EQ(e.throughDialog(doc), ExportStatus::kCancelled);
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(services.prompts.fileDialogs()[0].initialName,
            std::string("/survey/site 4/house.v2") + e.extension);
  doc.SetPathName("/survey/notes", false);
  EXPECT_EQ(SuggestedExportName(doc, e.extension), std::string("/survey/notes") + e.extension);
}

TEST_P(ExportsTest, UnopenableTargetsAreReportedAndWriteNothing) {
  AddSquareModel();
  std::filesystem::create_directory(File("folder"));
  for (const std::string& target : {File("missing/house"), File("folder")}) {
    services.prompts.ClearRecord();
    EXPECT_EQ(e.toPath(doc, target), ExportStatus::kFailed) << target;
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string("folder") + e.extension});
}

TEST_P(ExportsTest, AFailedWriteKeepsThePreviousFileAndLeavesNoPartialOne) {
  // 200 squares: every export's file, and the OBJ library, far above the limit.
  const int image = AddSolvedPhotograph();
  for (int n = 0; n < 200; ++n) AddSquare(image, 1 + 4 * n, 5 + n);
  doc.settings.vrmlExportTexture = 0;
  const std::string path = File("house");
  WritePrevious(path);
  {
    const FileSizeLimit limit(4096);
    EXPECT_EQ(e.toPath(doc, path), ExportStatus::kFailed);
  }
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(ReadFile(path), "previous");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string("house") + e.extension});
}

// file_replacement_test.cpp runs the same refusal as an ordinary user where the tests run as
// root; this one also sees the message.
TEST_P(ExportsTest, AWriteProtectedFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  AddSquareModel();
  const std::string path = File("house");
  WritePrevious(path);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(e.toPath(doc, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(ReadFile(path), "previous");
}

// A project with a model but none of what an export writes: the export says what is missing in
// one sentence and writes nothing, as without a model; what an export has, it writes.
enum class Shape {
  kCamera,          // a solved camera alone
  kPoints,          // and the unit square's corners solved (points 1 .. 4)
  kLine,            // and line 1-2
  kExportedLine,    // and line 1-2, with the face exports writing lines
  kUnsolvedLine,    // line 1-2 without the points, with the face exports writing lines
  kPolygon,         // the points and the square as a polygon
  kUnsolvedCorner,  // the points and the polygon 1, 2, 3, 9 (9 not solved)
  kNoCamera,        // the points and the square on a photograph without a solved camera
};

struct Content {
  Shape shape;
  // DXF, VRML, OBJ, glTF, PLY, COLMAP: the refusal, or null where the export writes.
  std::array<const char*, 6> missing;
};

void PrintTo(const Content& c, std::ostream* out) {
  *out << static_cast<int>(c.shape);
}

constexpr const char* kLinesOrPolygons = kNoLinesOrPolygonsToExportMessage;
constexpr const char* kPolygons = kNoPolygonsToExportMessage;
constexpr const char* kPoints = kNoPointsToExportMessage;

const Content kContents[] = {
    {Shape::kCamera, {kLinesOrPolygons, kPolygons, kPolygons, kPolygons, kPoints, kPoints}},
    {Shape::kPoints, {kLinesOrPolygons, kPolygons, kPolygons, kPolygons, nullptr, nullptr}},
    {Shape::kLine, {nullptr, kPolygons, kPolygons, kPolygons, nullptr, nullptr}},
    {Shape::kExportedLine, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {Shape::kUnsolvedLine,
     {kLinesOrPolygons, kLinesOrPolygons, kLinesOrPolygons, kLinesOrPolygons, kPoints, kPoints}},
    {Shape::kPolygon, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {Shape::kUnsolvedCorner, {kLinesOrPolygons, kPolygons, kPolygons, kPolygons, nullptr, nullptr}},
    // The DXF export does not use the photograph.
    {Shape::kNoCamera, {nullptr, kPolygons, kPolygons, kPolygons, nullptr, nullptr}},
};

class NothingToWriteTest : public ExportTest, public testing::WithParamInterface<Content> {};

TEST_P(NothingToWriteTest, IsRefusedWithWhatIsMissing) {
  const Shape shape = GetParam().shape;
  const int photograph = AddSolvedPhotograph();
  const int unsolved = AddSolvedPhotograph();
  doc.cameras[unsolved - 1].Clear();
  for (int i = 1; i <= doc.imageCount; ++i)
    doc.imagePaths[i - 1] = "/photos/photo" + std::to_string(i) + ".bmp";
  doc.highestPointNumber = 9;
  if (shape != Shape::kCamera && shape != Shape::kUnsolvedLine) {
    AddSquare(photograph, 1, 5);
    doc.DeletePolygon(1);
  }
  if (shape == Shape::kLine || shape == Shape::kExportedLine || shape == Shape::kUnsolvedLine)
    doc.AddLine(1, 2);
  if (shape == Shape::kPolygon) doc.AddPolygon(photograph, {1, 2, 3, 4});
  if (shape == Shape::kUnsolvedCorner) doc.AddPolygon(photograph, {1, 2, 3, 9});
  if (shape == Shape::kNoCamera) doc.AddPolygon(unsolved, {1, 2, 3, 4});
  doc.settings.vrmlExportLines = shape == Shape::kExportedLine || shape == Shape::kUnsolvedLine;
  doc.settings.vrmlExportTexture = 0;

  struct Export {
    const char* name;
    ExportStatus (*toPath)(const CKorvanelDoc&, const std::string&);
  };
  const Export exports[] = {{"DXF", ExportDxfToPath},        {"VRML", ExportVrmlToPath},
                            {"OBJ", ExportObjToPath},        {"glTF", ExportGltfToPath},
                            {"PLY", ExportPointCloudToPath}, {"COLMAP", ExportColmapToFolder}};
  for (std::size_t k = 0; k < std::size(exports); ++k) {
    SCOPED_TRACE(exports[k].name);
    const TempDir out;
    services.prompts.ClearRecord();
    const char* missing = GetParam().missing[k];
    EXPECT_EQ(exports[k].toPath(doc, out.File("model")),
              missing ? ExportStatus::kFailed : ExportStatus::kDone);
    EXPECT_EQ(services.prompts.MessageTexts(),
              missing ? std::vector<std::string>{missing} : std::vector<std::string>{});
    EXPECT_EQ(out.Names().empty(), missing != nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(ModelExports, NothingToWriteTest, testing::ValuesIn(kContents));

// The exports that write textures.
class TexturedExportsTest : public ExportsTest {};

std::vector<ModelExport> TexturedExports() {
  std::vector<ModelExport> textured;
  for (const ModelExport& e : kModelExports)
    if (e.textures) textured.push_back(e);
  return textured;
}

TEST_P(TexturedExportsTest, TextureSizesTheRasterCannotHaveReportOutOfMemoryAndCreateNothing) {
  AddSquareModel();
  for (const double width : {3.9, 0.0, -40.0, 16392.0, 1e300}) {
    services.prompts.ClearRecord();
    doc.settings.textureWidth = width;
    EXPECT_EQ(e.toPath(doc, File("house")), ExportStatus::kFailed) << width;
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
    EXPECT_TRUE(dir.Names().empty()) << width;
  }
}

INSTANTIATE_TEST_SUITE_P(ModelExports, ExportsTest, testing::ValuesIn(kModelExports), Name);
INSTANTIATE_TEST_SUITE_P(ModelExports, TexturedExportsTest, testing::ValuesIn(TexturedExports()),
                         Name);

}  // namespace
}  // namespace korvanel::test

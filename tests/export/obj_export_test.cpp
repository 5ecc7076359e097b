#include "export/obj_export.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_commands.h"
#include "export/vrml_export.h"
#include "export_fixture.h"
#include "external_readers.h"
#include "file_size_limit.h"
#include "framework/command_ids.h"
#include "framework/command_target.h"
#include "framework/out_of_memory.h"
#include "model/comma_locale.h"

namespace korvanel::test {
namespace {

constexpr const char* kAssimp = "/usr/bin/assimp";
constexpr const char* kComment = "# File exported from Korvanel modeling software\r\n";

// What Open Asset Import (Debian's assimp-utils) reads from an OBJ file: it converts the file to
// its own XML dump, from which the materials and meshes are taken. Positions and texture
// coordinates come out as single-precision floats.
struct AssimpMaterial {
  std::string name;
  std::string texture;  // the diffuse texture file name; empty when there is none
};

struct AssimpMesh {
  std::string types;  // "lines", "polygons", ...
  int material = -1;
  std::vector<int> faceSizes;  // corners of each face
  std::vector<double> positions;
  std::vector<double> textureCoordinates;
};

struct AssimpScene {
  std::vector<AssimpMaterial> materials;
  std::vector<AssimpMesh> meshes;
  std::vector<std::string> problems;  // warnings and errors of the importer's log
};

// The text of the first quoted string after `key`, searched from `from` up to `end`.
std::string QuotedAfter(const std::string& text, const std::string& key, std::size_t from,
                        std::size_t end) {
  const std::size_t at = text.find(key, from);
  if (at == std::string::npos || at > end) return "";
  // The value follows the property's tag.
  const std::size_t first = text.find('"', text.find('>', at));
  const std::size_t last = text.find('"', first + 1);
  return text.substr(first + 1, last - first - 1);
}

std::vector<double> NumbersBetween(const std::string& text, const std::string& openTag,
                                   std::size_t from, std::size_t end) {
  std::vector<double> numbers;
  const std::size_t at = text.find(openTag, from);
  if (at == std::string::npos || at > end) return numbers;
  const std::size_t begin = text.find('>', at) + 1;
  const std::size_t close = text.find("</", begin);
  std::istringstream in(text.substr(begin, close - begin));
  in.imbue(std::locale::classic());
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

AssimpScene ParseAssxml(const std::string& xml) {
  AssimpScene scene;
  for (std::size_t at = xml.find("<Material>"); at != std::string::npos;
       at = xml.find("<Material>", at + 1)) {
    const std::size_t end = xml.find("</Material>", at);
    scene.materials.push_back({QuotedAfter(xml, "key=\"?mat.name\"", at, end),
                               QuotedAfter(xml, "key=\"$tex.file\"", at, end)});
  }
  for (std::size_t at = xml.find("<Mesh "); at != std::string::npos;
       at = xml.find("<Mesh ", at + 1)) {
    const std::size_t end = xml.find("</Mesh>", at);
    AssimpMesh mesh;
    const std::size_t types = xml.find("types=\"", at) + 7;
    std::istringstream(xml.substr(types, xml.find('"', types) - types)) >> mesh.types;
    const std::size_t material = xml.find("material_index=\"", at) + 16;
    mesh.material = std::stoi(xml.substr(material));
    for (std::size_t face = xml.find("<Face num=\"", at); face < end;
         face = xml.find("<Face num=\"", face + 1)) {
      mesh.faceSizes.push_back(std::stoi(xml.substr(face + 11)));
    }
    mesh.positions = NumbersBetween(xml, "<Positions", at, end);
    mesh.textureCoordinates = NumbersBetween(xml, "<TextureCoords", at, end);
    scene.meshes.push_back(mesh);
  }
  return scene;
}

// Converts with `assimp export`, logging; false (with a test failure) when it could not.
bool ReadWithAssimp(const std::string& path, const ExportDir& scratch, AssimpScene& scene) {
  const std::string xml = scratch.File(".scene.assxml");
  const ProgramRun run = RunProgram(
      std::string(kAssimp) + " export " + Quoted(path) + " " + Quoted(xml) + " -l", scratch);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  if (run.status != 0) return false;
  scene = ParseAssxml(ReadFile(xml));
  std::remove(xml.c_str());
  std::istringstream log(run.out);
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("Warn") || line.starts_with("Error")) scene.problems.push_back(line);
  }
  return true;
}

class ObjExportTest : public ExportTest {
 protected:
  std::string Export(ExportStatus expected = ExportStatus::kDone) {
    EXPECT_EQ(ExportObjToPath(doc, path), expected);
    return ReadFile(path);
  }
  std::string Mtl() const { return ReadFile(MaterialLibraryPath(path)); }

  // Assimp reads the file without complaint and finds one mesh per written face, each a single
  // quadrilateral with four texture coordinates and its own material, whose texture (with
  // texturesOn) is a file beside the OBJ file; and one mesh of `lines` lines when lines > 0.
  // Returns the face meshes in file order. The caller skips when assimp is not installed.
  std::vector<AssimpMesh> ExpectAssimpReads(int faces, int lines, bool texturesOn) {
    AssimpScene scene;
    if (!ReadWithAssimp(path, dir, scene)) return {};
    EXPECT_EQ(scene.problems, std::vector<std::string>{});
    std::vector<AssimpMesh> faceMeshes;
    int lineCount = 0;
    for (const AssimpMesh& mesh : scene.meshes) {
      if (mesh.types == "lines") {
        lineCount += static_cast<int>(mesh.faceSizes.size());
        for (int size : mesh.faceSizes) EXPECT_EQ(size, 2);
        continue;
      }
      faceMeshes.push_back(mesh);
      EXPECT_EQ(mesh.types, "polygons");
      EXPECT_EQ(mesh.faceSizes, std::vector<int>{4});
      EXPECT_EQ(mesh.positions.size(), 12u);
      EXPECT_EQ(mesh.textureCoordinates.size(), 8u);
      const bool known =
          mesh.material >= 0 && mesh.material < static_cast<int>(scene.materials.size());
      EXPECT_TRUE(known) << mesh.material;
      if (!known) continue;
      const AssimpMaterial& material = scene.materials[mesh.material];
      EXPECT_TRUE(material.name.starts_with("polygon")) << material.name;
      if (texturesOn) {
        EXPECT_NE(material.texture, "") << material.name;
        EXPECT_TRUE(Exists(dir.File(material.texture))) << material.texture;
      } else {
        EXPECT_EQ(material.texture, "") << material.name;
      }
    }
    EXPECT_EQ(static_cast<int>(faceMeshes.size()), faces);
    EXPECT_EQ(lineCount, lines);
    return faceMeshes;
  }

  std::string path = dir.File("house.obj");
};

#define SKIP_WITHOUT_ASSIMP() \
  if (!Executable(kAssimp)) GTEST_SKIP() << "no " << kAssimp << " (assimp-utils)"

// The unit square at z = 5 as polygon 1.
std::string SquareObj(const std::string& mtlName) {
  return std::string(kComment) + "mtllib " + mtlName +
         "\r\n"
         "\r\n"
         "g polygon1\r\n"
         "usemtl polygon1\r\n"
         "v 0.000000 0.000000 -5.000000\r\n"
         "v 1.000000 0.000000 -5.000000\r\n"
         "v 1.000000 1.000000 -5.000000\r\n"
         "v 0.000000 1.000000 -5.000000\r\n"
         "vt 0.000000 0.000000\r\n"
         "vt 1.000000 0.000000\r\n"
         "vt 1.000000 1.000000\r\n"
         "vt 0.000000 1.000000\r\n"
         "f 1/1 2/2 3/3 4/4\r\n";
}

std::string SquareMtl(const std::string& textureLine) {
  return std::string(kComment) +
         "\r\n"
         "newmtl polygon1\r\n"
         "Ka 1 1 1\r\n"
         "Kd 1 1 1\r\n"
         "illum 1\r\n" +
         textureLine;
}

TEST_F(ObjExportTest, SquareByteForByte) {
  AddSquare(AddPhotographOfRedSquare(), 1, 5);
  EXPECT_EQ(Export(), SquareObj("house.mtl"));
  EXPECT_EQ(Mtl(), SquareMtl("map_Kd house0000.jpg\r\n"));
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj", "house0000.jpg"}));
  // The texture is the VRML export's: red throughout, up to JPEG noise.
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("house0000.jpg")));
  EXPECT_EQ(texture.width(), 512);
  EXPECT_EQ(texture.height(), 512);
  double blue = 0, red = 0;
  for (int y = 0; y < texture.height(); y += 7) {
    for (int x = 0; x < texture.width(); x += 7) {
      blue += texture.PixelAt(x, y)[0];
      red += texture.PixelAt(x, y)[2];
    }
  }
  const double samples = std::pow(std::ceil(512 / 7.0), 2);
  EXPECT_NEAR(red / samples, 200, 2);
  EXPECT_NEAR(blue / samples, 0, 2);

  SKIP_WITHOUT_ASSIMP();
  const std::vector<AssimpMesh> faces = ExpectAssimpReads(1, 0, true);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].positions, (std::vector<double>{0, 0, -5, 1, 0, -5, 1, 1, -5, 0, 1, -5}));
  EXPECT_EQ(faces[0].textureCoordinates, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST_F(ObjExportTest, NumbersAreWrittenWithDotsUnderACommaLocaleAndTexturesCanBeLeftOut) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.vrmlExportTexture = 0;
  const CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale can be had here";
  EXPECT_EQ(Export(), SquareObj("house.mtl"));
  EXPECT_EQ(Mtl(), SquareMtl(""));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads(1, 0, false);
}

TEST_F(ObjExportTest, LinesJoinSolvedPointsAndFacesCountTheirVerticesAfterThem) {
  SetWorld(1, 1, 0, 5);
  SetWorld(3, 3, 0, 5);
  SetWorld(4, 4, 0, 5);
  doc.highestPointNumber = 5;  // points 2 and 5 unsolved
  doc.AddLine(1, 3);
  doc.AddLine(2, 3);
  doc.AddLine(4, 1);
  doc.AddLine(3, 4);
  AddSquare(AddSolvedPhotograph(), 6, 6);
  doc.settings.vrmlExportLines = 1;
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  const std::string text = Export();
  const std::string lines =
      "mtllib house.mtl\r\n"
      "\r\n"
      "g lines\r\n"
      "v 1.000000 0.000000 -5.000000\r\n"
      "v 3.000000 0.000000 -5.000000\r\n"
      "v 4.000000 0.000000 -5.000000\r\n"
      "v 0.000000 0.000000 -6.000000\r\n"
      "v 1.000000 0.000000 -6.000000\r\n"
      "v 1.000000 1.000000 -6.000000\r\n"
      "v 0.000000 1.000000 -6.000000\r\n"
      "l 1 2\r\n"
      "l 3 1\r\n"
      "l 2 3\r\n"
      "\r\n"
      "g polygon1\r\n";
  EXPECT_NE(text.find(lines), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("f 8/1 9/2 10/3 11/4\r\n")) << text;
  EXPECT_EQ(Mtl(), SquareMtl("map_Kd house0000.jpg\r\n"));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads(1, 3, true);
}

TEST_F(ObjExportTest, LinesWithoutPolygonsOrSolvedPoints) {
  doc.highestPointNumber = 3;
  doc.AddLine(1, 2);
  // A model, but not of the line's points.
  doc.cameras[0].alpha = doc.cameras[0].beta = doc.cameras[0].gamma = 0.0;
  doc.settings.vrmlExportLines = 1;
  EXPECT_EQ(Export(), std::string(kComment) + "mtllib house.mtl\r\n\r\ng lines\r\n");
  EXPECT_EQ(Mtl(), kComment);

  SetWorld(1, 1, 2, 3);
  SetWorld(2, 4, 5, 6);
  doc.settings.vrmlExportPolygons = 0;
  AddSquare(AddSolvedPhotograph(), 4, 5);
  EXPECT_EQ(Export(), std::string(kComment) +
                          "mtllib house.mtl\r\n\r\ng lines\r\n"
                          "v 1.000000 2.000000 -3.000000\r\n"
                          "v 4.000000 5.000000 -6.000000\r\n"
                          "v 0.000000 0.000000 -5.000000\r\n"
                          "v 1.000000 0.000000 -5.000000\r\n"
                          "v 1.000000 1.000000 -5.000000\r\n"
                          "v 0.000000 1.000000 -5.000000\r\n"
                          "l 1 2\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads(0, 1, false);
}

TEST_F(ObjExportTest, SkipsThePolygonsTheVrmlExportSkipsAndNamesTheSameTextures) {
  AddPolygonsOfEverySkippedKind();
  doc.settings.textureWidth = doc.settings.textureHeight = 32;
  const std::string text = Export();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj", "house0000.jpg",
                                                   "house0002.jpg", "house0007.jpg"}));
  const std::string mtl = Mtl();
  for (const char* expected :
       {"newmtl polygon1\r\n", "map_Kd house0000.jpg\r\n", "newmtl polygon3\r\n",
        "map_Kd house0002.jpg\r\n", "newmtl polygon8\r\n", "map_Kd house0007.jpg\r\n"}) {
    EXPECT_NE(mtl.find(expected), std::string::npos) << expected;
  }
  EXPECT_NE(text.find("usemtl polygon3\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("f 9/9 10/10 11/11 12/12\r\n")) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_TRUE(services.prompts.messages().empty());

  // The VRML export of the same project writes the same faces and textures.
  ExportDir vrmlDir;
  EXPECT_EQ(ExportVrmlToPath(doc, vrmlDir.File("house.wrl")), ExportStatus::kDone);
  EXPECT_EQ(vrmlDir.Names(), (std::vector<std::string>{"house.wrl", "house0000.jpg",
                                                       "house0002.jpg", "house0007.jpg"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads(3, 0, true);
}

// Every number of a line that starts with `prefix` ("v ", "vt "), in file order.
std::vector<std::string> Fields(const std::string& text, const std::string& prefix) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream words(line.substr(prefix.size()));
    for (std::string word; words >> word;) fields.push_back(word);
  }
  return fields;
}

// The numbers of the VRML faces' "point [...]" lists, in file order: coordinates when
// `textureCoordinates` is false, else texture coordinates.
std::vector<std::string> VrmlFaceNumbers(const std::string& text, bool textureCoordinates) {
  std::vector<std::string> fields;
  const std::string open = textureCoordinates ? "TextureCoordinate {\r\npoint [" : " point [";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const std::size_t begin = at + open.size();
    std::string list = text.substr(begin, text.find(']', begin) - begin);
    for (char& c : list) c = c == ',' ? ' ' : c;
    std::istringstream words(list);
    for (std::string word; words >> word;) fields.push_back(word);
  }
  return fields;
}

TEST_F(ObjExportTest, CoordinatesAreTheVrmlNumbersAndReadBackToTheWorldPoints) {
  // Tilted quadrilaterals at several magnitudes, a triangle among them.
  const int image = AddSolvedPhotograph();
  const double corners[][4][3] = {
      {{-0.25, 0.125, 4.0}, {0.75, -0.0000004, 4.5}, {0.8, 1.1, 5.0}, {-0.3, 0.9, 4.6}},
      {{1234.5678913, -987.6543217, 20000.25},
       {1300, -980, 20010},
       {1310, -900, 20020},
       {1240, -910, 20005}},
      {{0.001, 0.002, 0.5}, {0.003, 0.001, 0.51}, {0.002, 0.004, 0.52}, {0.002, 0.004, 0.52}},
  };
  int point = 1;
  for (const auto& polygon : corners) {
    std::array<int, 4> numbers{};
    for (int k = 0; k < 4; ++k) {
      SetWorld(point, polygon[k][0], polygon[k][1], polygon[k][2]);
      numbers[k] = point++;
    }
    doc.AddPolygon(image, numbers);
  }
  doc.settings.vrmlExportTexture = 0;
  const std::string text = Export();
  ASSERT_EQ(ExportVrmlToPath(doc, dir.File("house.wrl")), ExportStatus::kDone);
  const std::string vrml = ReadFile(dir.File("house.wrl"));

  const std::vector<std::string> v = Fields(text, "v ");
  EXPECT_EQ(v, VrmlFaceNumbers(vrml, false));
  EXPECT_EQ(Fields(text, "vt "), VrmlFaceNumbers(vrml, true));
  ASSERT_EQ(v.size(), 36u);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double stored = corners[i / 12][i % 12 / 3][i % 3];
    const double expected = i % 3 == 2 ? -stored : stored;
    double read = 0;
    std::from_chars(v[i].data(), v[i].data() + v[i].size(), read);
    EXPECT_NEAR(read, expected, 5e-7) << i;  // "%f" rounds to the sixth decimal
  }

  SKIP_WITHOUT_ASSIMP();
  const std::vector<AssimpMesh> faces = ExpectAssimpReads(3, 0, false);
  ASSERT_EQ(faces.size(), 3u);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (std::size_t i = 0; i < faces[f].positions.size(); ++i) {
      const double stored = corners[f][i / 3][i % 3];
      const double expected = i % 3 == 2 ? -stored : stored;
      // The sixth decimal of the file, then single precision.
      EXPECT_NEAR(faces[f].positions[i], expected, 5e-7 + 1.2e-7 * std::fabs(expected));
    }
  }
}

TEST_F(ObjExportTest, NamesWithSpacesAndDotsReachTheMaterialsAndTextures) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.textureWidth = doc.settings.textureHeight = 8;
  path = dir.File("my house.v1.obj");
  EXPECT_EQ(Export(), SquareObj("my house.v1.mtl"));
  EXPECT_EQ(Mtl(), SquareMtl("map_Kd my house.v10000.jpg\r\n"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"my house.v1.mtl", "my house.v1.obj",
                                                   "my house.v10000.jpg"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads(1, 0, true);
}

TEST(MaterialLibraryPathTest, ReplacesTheExtensionOfTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/house.obj", "/out/house.mtl"},
      {"/out/house", "/out/house.mtl"},
      {"/out/v1.2/house", "/out/v1.2/house.mtl"},
      {"/out/a.b.OBJ", "/out/a.b.mtl"},
      {"house.obj", "house.mtl"},
      {"/out/x.mtl", "/out/x.mtl.mtl"},
  };
  for (const auto& [obj, mtl] : cases) EXPECT_EQ(MaterialLibraryPath(obj), mtl) << obj;
}

TEST_F(ObjExportTest, DialogAndDocumentCommand) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  CommandState state;
  state.enabled = false;
  EXPECT_TRUE(OnUpdateExportCommand(cmd::kExportObj, state));
  EXPECT_TRUE(state.enabled);
  services.prompts.Push(path);
  EXPECT_TRUE(OnExportCommand(doc, cmd::kExportObj));
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  const FileDialogRequest& request = services.prompts.fileDialogs()[0];
  EXPECT_EQ(request.title, "Export OBJ");
  EXPECT_EQ(request.filter, "OBJ Files (*.obj)|*.obj||");
  EXPECT_EQ(request.initialName, "*.obj");
  EXPECT_EQ(request.defaultExtension, ".obj");
  EXPECT_TRUE(request.hideReadOnly);
  EXPECT_TRUE(request.overwritePrompt);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj", "house0000.jpg"}));

  services.prompts.Push(std::nullopt);
  EXPECT_EQ(ExportObj(doc), ExportStatus::kCancelled);
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_F(ObjExportTest, TextureSizesTheRasterCannotHaveReportOutOfMemoryAndCreateNothing) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  for (const double width : {3.9, 0.0, -40.0, 16392.0, 1e300}) {
    services.prompts.ClearRecord();
    doc.settings.textureWidth = width;
    EXPECT_EQ(Export(ExportStatus::kFailed), "");
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
    EXPECT_TRUE(dir.Names().empty()) << width;
  }
}

TEST_F(ObjExportTest, UnopenableMeshOrLibraryWritesNothing) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  std::filesystem::create_directory(dir.File("folder.obj"));
  std::filesystem::create_directory(dir.File("library.mtl"));
  for (const std::string& target :
       {dir.File("missing/house.obj"), dir.File("folder.obj"), dir.File("library.obj")}) {
    services.prompts.ClearRecord();
    EXPECT_EQ(ExportObjToPath(doc, target), ExportStatus::kFailed) << target;
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.obj", "library.mtl"}));
}

TEST_F(ObjExportTest, TexturesThatCannotBeWrittenAreListedOnceAndTheMeshIsStillWritten) {
  const int image = AddSolvedPhotograph();
  AddSquare(image, 1, 5);
  AddSquare(image, 5, 6);
  AddSquare(image, 9, 7);
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  std::filesystem::create_directory(dir.File("house0000.jpg"));
  std::filesystem::create_directory(dir.File("house0002.jpg"));
  const std::string text = Export(ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{"These texture files could not be written:\n" +
                                     dir.File("house0000.jpg") + "\n" + dir.File("house0002.jpg")});
  EXPECT_TRUE(text.ends_with("f 9/9 10/10 11/11 12/12\r\n"));
  EXPECT_NE(Mtl().find("map_Kd house0002.jpg\r\n"), std::string::npos);
  EXPECT_TRUE(Exists(dir.File("house0001.jpg")));
}

TEST_F(ObjExportTest, FailedWriteKeepsThePreviousMeshAndLeavesNoPartialFile) {
  const int image = AddSolvedPhotograph();
  doc.settings.vrmlExportTexture = 0;
  // 20 faces: the library (about 1 kB) fits under the limit, the mesh does not; 200 faces: neither.
  for (const int faces : {20, 200}) {
    SCOPED_TRACE(faces);
    while (doc.polygonCount < faces)
      AddSquare(image, 1 + 4 * doc.polygonCount, 5 + doc.polygonCount);
    std::filesystem::remove(MaterialLibraryPath(path));
    services.prompts.ClearRecord();
    std::ofstream(path, std::ios::binary) << "previous";
    {
      const FileSizeLimit limit(4096);
      EXPECT_EQ(ExportObjToPath(doc, path), ExportStatus::kFailed);
    }
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
    EXPECT_EQ(ReadFile(path), "previous");
    const std::string mtl = Mtl();
    if (faces == 20) {
      // Complete, as the next export would write it.
      EXPECT_TRUE(mtl.ends_with("newmtl polygon20\r\nKa 1 1 1\r\nKd 1 1 1\r\nillum 1\r\n"));
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj"}));
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"house.obj"});
    }
  }
}

}  // namespace
}  // namespace korvanel::test

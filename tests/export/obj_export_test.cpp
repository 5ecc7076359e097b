#include "export/obj_export.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "export/vrml_export.h"
#include "export_fixture.h"
#include "external_readers.h"
#include "support/comma_locale.h"
#include "support/file_size_limit.h"

namespace korvanel::test {
namespace {

constexpr const char* kAssimp = "/usr/bin/assimp";
// Both the mesh and the library begin with this line. The files use CRLF line ends throughout, so
// the expected texts spell out "\r\n".
constexpr const char* kComment = "# File exported from Korvanel modeling software\r\n";

// What Open Asset Import (Debian's assimp-utils) reads from an OBJ file: it converts the file to
// its own XML dump, from which the materials and meshes are taken. Positions and texture
// coordinates come out as single-precision floats.
struct AssimpMaterial {
  std::string name;
  std::string texture;  // the diffuse texture file name; empty when there is none
};

// The numbers are flat lists: three per corner in `positions`, two per corner in
// `textureCoordinates`.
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
  // The bound keeps a search inside its own element. Without it a material that has no texture
  // would report the file of the next material that has one.
  if (at == std::string::npos || at > end) return "";
  // The value follows the property's tag.
  const std::size_t first = text.find('"', text.find('>', at));
  const std::size_t last = text.find('"', first + 1);
  return text.substr(first + 1, last - first - 1);
}

// `openTag` is given without its closing bracket, since attributes may follow the name; the
// numbers start after the next '>' and run to the next "</". A tag that is absent, or found beyond
// `end`, gives an empty list.
std::vector<double> NumbersBetween(const std::string& text, const std::string& openTag,
                                   std::size_t from, std::size_t end) {
  std::vector<double> numbers;
  const std::size_t at = text.find(openTag, from);
  if (at == std::string::npos || at > end) return numbers;
  const std::size_t begin = text.find('>', at) + 1;
  const std::size_t close = text.find("</", begin);
  std::istringstream in(text.substr(begin, close - begin));
  // A new stream takes the global C++ locale. The classic one keeps '.' as the decimal point
  // whatever locale a test has set.
  in.imbue(std::locale::classic());
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

// Plain text searches, not an XML parser. Materials keep their order in the dump, because
// `material_index` of a mesh is a position in that list.
AssimpScene ParseAssxml(const std::string& xml) {
  AssimpScene scene;
  for (std::size_t at = xml.find("<Material>"); at != std::string::npos;
       at = xml.find("<Material>", at + 1)) {
    const std::size_t end = xml.find("</Material>", at);
    scene.materials.push_back({QuotedAfter(xml, "key=\"?mat.name\"", at, end),
                               QuotedAfter(xml, "key=\"$tex.file\"", at, end)});
  }
  // The space after the name keeps out longer tags that merely start with "Mesh".
  for (std::size_t at = xml.find("<Mesh "); at != std::string::npos;
       at = xml.find("<Mesh ", at + 1)) {
    const std::size_t end = xml.find("</Mesh>", at);
    AssimpMesh mesh;
    // 7 is the length of `types="`, so the position is the first character of the value. In the
    // same way 16 and 11 below skip `material_index="` and `<Face num="`.
    const std::size_t types = xml.find("types=\"", at) + 7;
    // Extraction with >> takes the first word, so a trailing blank in the attribute does not reach
    // the comparison with "lines" or "polygons".
    std::istringstream(xml.substr(types, xml.find('"', types) - types)) >> mesh.types;
    const std::size_t material = xml.find("material_index=\"", at) + 16;
    mesh.material = std::stoi(xml.substr(material));
    // A search that finds nothing gives npos, which is not below `end`, so the loop also stops
    // after the last face of the dump.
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
bool ReadWithAssimp(const std::string& path, const TempDir& scratch, AssimpScene& scene) {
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

// "%f" of a number, as the exports write it.
std::string Fixed(double value) {
  char text[512];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

class ObjExportTest : public ExportTest {
 protected:
  // The status is checked with EXPECT, so the file is read back after a failed export too. Tests
  // that expect a failure use this to see what is left at `path`.
  std::string Export(ExportStatus expected = ExportStatus::kDone) {
    EXPECT_EQ(ExportObjToPath(doc, path), expected);
    return ReadFile(path);
  }
  // Finds the library through the exporter's own naming function, which MaterialLibraryPathTest
  // checks against literal names.
  std::string Mtl() const { return ReadFile(MaterialLibraryPath(path)); }

  // The numbers of the v lines of these points, in this order.
  std::vector<std::string> VertexFields(const std::vector<int>& points) {
    std::vector<std::string> fields;
    for (int point : points) {
      for (double c : ModelPoint(point)) fields.push_back(Fixed(c));
    }
    return fields;
  }
  std::string VertexLines(const std::vector<int>& points) {
    std::string lines;
    for (int point : points) {
      const std::array<double, 3> p = ModelPoint(point);
      lines += "v " + Fixed(p[0]) + " " + Fixed(p[1]) + " " + Fixed(p[2]) + "\r\n";
    }
    return lines;
  }

  // The unit square of AddSquare(image, 1, z) as polygon 1 and nothing else.
  std::string SquareObj(const std::string& mtlName) {
    return std::string(kComment) + "mtllib " + mtlName + "\r\n\r\n" + VertexLines({1, 2, 3, 4}) +
           "\r\n"
           "g polygon1\r\n"
           "usemtl polygon1\r\n"
           "vt 0.000000 0.000000\r\n"
           "vt 1.000000 0.000000\r\n"
           "vt 1.000000 1.000000\r\n"
           "vt 0.000000 1.000000\r\n"
           "f 1/1 2/2 3/3 4/4\r\n";
  }

  // Assimp reads the file without complaint and finds one mesh per written face, each a single
  // face of the given number of corners with as many texture coordinates and its own material,
  // whose texture (with texturesOn) is a file beside the OBJ file; and one mesh of `lines` lines
  // when lines > 0. Returns the face meshes in file order. The caller skips when assimp is not
  // installed.
  std::vector<AssimpMesh> ExpectAssimpReads(const std::vector<std::size_t>& faceCorners, int lines,
                                            bool texturesOn) {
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
      const std::size_t f = faceMeshes.size();
      faceMeshes.push_back(mesh);
      if (f >= faceCorners.size()) continue;
      const std::size_t corners = faceCorners[f];
      EXPECT_EQ(mesh.types, corners == 3 ? "triangles" : "polygons") << f;
      EXPECT_EQ(mesh.faceSizes, std::vector<int>{static_cast<int>(corners)}) << f;
      EXPECT_EQ(mesh.positions.size(), 3 * corners) << f;
      EXPECT_EQ(mesh.textureCoordinates.size(), 2 * corners) << f;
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
    EXPECT_EQ(faceMeshes.size(), faceCorners.size());
    EXPECT_EQ(lineCount, lines);
    return faceMeshes;
  }

  // `dir` belongs to the base fixture and so exists before this initializer runs. A test may
  // assign another path before it calls Export(), and Mtl() then follows it.
  std::string path = dir.File("house.obj");
};

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test body.
// Failures recorded before it still count.
#define SKIP_WITHOUT_ASSIMP() \
  if (!Executable(kAssimp)) GTEST_SKIP() << "no " << kAssimp << " (assimp-utils)"

// Every number of a line that starts with `prefix` ("v ", "vt "), in file order.
std::vector<std::string> Fields(const std::string& text, const std::string& prefix) {
  // The words stay strings, so two exports can be compared digit by digit. The blank in the prefix
  // keeps "v " from matching "vt" lines, and >> drops the '\r' at the line end.
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream words(line.substr(prefix.size()));
    for (std::string word; words >> word;) fields.push_back(word);
  }
  return fields;
}

double Number(const std::string& field) {
  double value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

// The numbers of the VRML faces' "point [...]" lists, in file order: coordinates when
// `textureCoordinates` is false, else texture coordinates.
std::vector<std::string> VrmlFaceNumbers(const std::string& text, bool textureCoordinates) {
  std::vector<std::string> fields;
  // The blank before "point" picks the coordinate lists: in a TextureCoordinate node the word
  // follows a line end instead.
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

// `textureLine` carries its own line end; an empty string stands for a material without a texture.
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
  const std::vector<AssimpMesh> faces = ExpectAssimpReads({4}, 0, true);
  ASSERT_EQ(faces.size(), 1u);
  std::vector<double> positions;
  for (int point = 1; point <= 4; ++point) {
    for (double c : ModelPoint(point)) positions.push_back(c);
  }
  EXPECT_EQ(faces[0].positions, positions);  // whole millimetres: exact in single precision
  EXPECT_EQ(faces[0].textureCoordinates, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
}

// Model coordinates are right-handed: without axis lines the frame is (X, Y, -Z) + (1, 1, 1),
// in millimetres at 1000 per solver unit without a scale line, or scaleLength over the scale
// line's solver length.
TEST_F(ObjExportTest, VerticesAreRightHandedModelMillimetres) {
  doc.cameras[0].alpha = doc.cameras[0].beta = doc.cameras[0].gamma = 0.0;  // a model
  SetWorld(1, 2, 3, 4);
  SetWorld(2, -1.5, 0.25, 2);
  SetWorld(3, 0, 0, 0);
  SetWorld(4, 0, 0, 2);
  doc.AddLine(1, 2);
  doc.AddLine(3, 4);
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportPolygons = 0;
  const std::string withoutScale =
      "v 3000.000000 4000.000000 -3000.000000\r\n"
      "v -500.000000 1250.000000 -1000.000000\r\n"
      "v 1000.000000 1000.000000 1000.000000\r\n"
      "v 1000.000000 1000.000000 -1000.000000\r\n";
  EXPECT_EQ(Export(), std::string(kComment) + "mtllib house.mtl\r\n\r\n" + withoutScale +
                          "\r\ng lines\r\nl 1 2\r\nl 3 4\r\n");

  doc.scaleLine = 2;  // 2 solver units long
  doc.scaleLength = 500;
  EXPECT_NE(Export().find("v 750.000000 1000.000000 -750.000000\r\n"
                          "v -125.000000 312.500000 -250.000000\r\n"
                          "v 250.000000 250.000000 250.000000\r\n"
                          "v 250.000000 250.000000 -250.000000\r\n"),
            std::string::npos);
}

TEST_F(ObjExportTest, VerticesAreTheTablesModelCoordinatesOfTheAxisLinesAndScale) {
  // Origin 1, X axis to 2 and Y axis to 3 at right angles; line 1 is also the scale line.
  SetWorld(1, 0.5, -0.2, 4);
  SetWorld(2, 1.5, -0.1, 4.3);
  SetWorld(3, 0.4, 0.8, 4);
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  UseLinesOneAndTwoAsFrame(1234);
  const int image = AddSolvedPhotograph();
  SetWorld(4, -0.25, 0.125, 4.0);
  SetWorld(5, 0.75, -0.0000004, 4.5);
  SetWorld(6, 0.8, 1.1, 5.0);
  SetWorld(7, -0.3, 0.9, 4.6);
  doc.AddPolygon(image, {4, 5, 6, 7});
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportTexture = 0;
  // Exported before the test brings the frame up to date: the export does that itself.
  const std::string text = Export();
  const std::vector<std::string> v = Fields(text, "v ");
  EXPECT_EQ(v, VertexFields({1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(v.size(), 21u);
  // The frame is the axes' and the unit the scale line's: the origin at 0 and the X axis's end
  // at the scale length on X.
  const double expected[2][3] = {{0, 0, 0}, {1234, 0, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Number(v[i]), expected[i / 3][i % 3], 1e-5) << i;
}

TEST_F(ObjExportTest, TriangleIsAFaceOfThreeCorners) {
  const int image = AddSolvedPhotograph();
  SetWorld(1, -0.25, 0.125, 4.0);
  SetWorld(2, 0.75, 0.1, 4.5);
  SetWorld(3, 0.8, 1.1, 5.0);
  doc.AddPolygon(image, {1, 2, 3, 3});  // as the polygon tool stores a triangle
  AddSquare(image, 4, 6);
  doc.settings.vrmlExportTexture = 0;
  const std::string text = Export();
  const std::string triangle = "\r\ng polygon1\r\nusemtl polygon1\r\nvt ";
  const std::size_t at = text.find(triangle);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(Fields(text, "v "), VertexFields({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_NE(text.find("\r\nf 1/1 2/2 3/3\r\n\r\ng polygon2\r\n", at), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\nf 4/4 5/5 6/6 7/7\r\n")) << text;

  // The texture coordinates are the VRML face's first three.
  ASSERT_EQ(ExportVrmlToPath(doc, dir.File("house.wrl")), ExportStatus::kDone);
  const std::string vrml = ReadFile(dir.File("house.wrl"));
  std::vector<std::string> st = VrmlFaceNumbers(vrml, true);
  ASSERT_EQ(st.size(), 16u);
  st.erase(st.begin() + 6, st.begin() + 8);
  EXPECT_EQ(Fields(text, "vt "), st);

  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads({3, 4}, 0, false);
}

TEST_F(ObjExportTest, FacesAndLinesShareTheVertexOfAPoint) {
  // Two squares sharing the edge 2-3, a line from a corner to a point of no face, and a solved
  // point that nothing written uses.
  const int image = AddSolvedPhotograph();
  AddSquare(image, 1, 5);
  SetWorld(5, 2, 0, 5);
  SetWorld(6, 2, 1, 5);
  doc.AddPolygon(image, {2, 5, 6, 3});
  SetWorld(7, 0, 2, 5);
  SetWorld(8, 9, 9, 9);
  doc.AddLine(4, 7);
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportTexture = 0;
  std::string text = Export();
  EXPECT_EQ(Fields(text, "v "), VertexFields({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_NE(text.find("\r\ng lines\r\nl 4 7\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nf 1/1 2/2 3/3 4/4\r\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\nf 2/5 5/6 6/7 3/8\r\n")) << text;
  EXPECT_EQ(Fields(text, "vt ").size(), 16u);
  {
    SCOPED_TRACE("assimp");
    if (Executable(kAssimp)) ExpectAssimpReads({4, 4}, 1, false);
  }

  // In a damaged file whose highest point number is below the second square's corners, the line
  // to point 7 is left out as in the VRML export, but the faces keep their corners.
  doc.highestPointNumber = 4;
  text = Export();
  EXPECT_EQ(Fields(text, "v "), VertexFields({1, 2, 3, 4, 5, 6}));
  EXPECT_NE(text.find("\r\ng lines\r\n\r\ng polygon1\r\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\nf 2/5 5/6 6/7 3/8\r\n")) << text;
}

TEST_F(ObjExportTest, NumbersAreWrittenWithDotsUnderACommaLocaleAndTexturesCanBeLeftOut) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.vrmlExportTexture = 0;
  const std::string expected = SquareObj("house.mtl");
  const CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale can be had here";
  EXPECT_EQ(Export(), expected);
  EXPECT_EQ(Mtl(), SquareMtl(""));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads({4}, 0, false);
}

TEST_F(ObjExportTest, LinesJoinSolvedPointsAndShareTheFacesVertices) {
  SetWorld(1, 1, 0, 5);
  SetWorld(3, 3, 0, 5);
  SetWorld(4, 4, 0, 5);
  SetWorld(5, 5, 0, 5);
  doc.highestPointNumber = 10;  // point 2 unsolved, 5 solved but on no line
  doc.AddLine(1, 3);
  doc.AddLine(2, 3);
  doc.AddLine(4, 1);
  doc.AddLine(3, 4);
  doc.AddLine(4, 6);  // ends at a corner of the square
  AddSquare(AddSolvedPhotograph(), 6, 6);
  doc.settings.vrmlExportLines = 1;
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  const std::string text = Export();
  const std::string lines = "mtllib house.mtl\r\n\r\n" + VertexLines({1, 3, 4, 6, 7, 8, 9}) +
                            "\r\n"
                            "g lines\r\n"
                            "l 1 2\r\n"
                            "l 3 1\r\n"
                            "l 2 3\r\n"
                            "l 3 4\r\n"
                            "\r\n"
                            "g polygon1\r\n";
  EXPECT_NE(text.find(lines), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("f 4/1 5/2 6/3 7/4\r\n")) << text;
  EXPECT_EQ(Mtl(), SquareMtl("map_Kd house0000.jpg\r\n"));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads({4}, 4, true);
}

TEST_F(ObjExportTest, LinesWithoutPolygonsOrSolvedPoints) {
  doc.highestPointNumber = 3;
  doc.AddLine(1, 2);
  // A model, but not of the line's points: nothing to write.
  doc.cameras[0].alpha = doc.cameras[0].beta = doc.cameras[0].gamma = 0.0;
  doc.settings.vrmlExportLines = 1;
  EXPECT_EQ(Export(ExportStatus::kFailed), "");
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{kNoLinesOrPolygonsToExportMessage});
  EXPECT_TRUE(dir.Names().empty());

  // The square's points are solved, but with the polygons left out nothing uses them.
  SetWorld(1, 1, 2, 3);
  SetWorld(2, 4, 5, 6);
  doc.settings.vrmlExportPolygons = 0;
  AddSquare(AddSolvedPhotograph(), 4, 5);
  EXPECT_EQ(Export(), std::string(kComment) + "mtllib house.mtl\r\n\r\n" + VertexLines({1, 2}) +
                          "\r\ng lines\r\nl 1 2\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads({}, 1, false);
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
  // Only the written faces' points have vertices; the skipped ones' solved points have none.
  EXPECT_EQ(Fields(text, "v "), VertexFields({1, 2, 3, 4, 11, 12, 13, 14, 51, 52, 53, 54}));
  EXPECT_TRUE(text.ends_with("f 9/9 10/10 11/11 12/12\r\n")) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_TRUE(services.prompts.messages().empty());

  // The VRML export of the same project writes the same faces and textures.
  TempDir vrmlDir;
  EXPECT_EQ(ExportVrmlToPath(doc, vrmlDir.File("house.wrl")), ExportStatus::kDone);
  EXPECT_EQ(vrmlDir.Names(), (std::vector<std::string>{"house.wrl", "house0000.jpg",
                                                       "house0002.jpg", "house0007.jpg"}));
  SKIP_WITHOUT_ASSIMP();
  ExpectAssimpReads({4, 4, 4}, 0, true);
}

TEST_F(ObjExportTest, CoordinatesAtEveryMagnitudeReadBackAndTextureCoordinatesAreTheVrmlOnes) {
  // Tilted quadrilaterals at several magnitudes, and a triangle.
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
  for (int f = 0; f < 3; ++f) {
    std::array<int, 4> numbers{};
    for (int k = 0; k < (f == 2 ? 3 : 4); ++k) {
      SetWorld(point, corners[f][k][0], corners[f][k][1], corners[f][k][2]);
      numbers[k] = point++;
    }
    if (f == 2) numbers[3] = numbers[2];
    doc.AddPolygon(image, numbers);
  }
  doc.settings.vrmlExportTexture = 0;
  const std::string text = Export();
  ASSERT_EQ(ExportVrmlToPath(doc, dir.File("house.wrl")), ExportStatus::kDone);
  const std::string vrml = ReadFile(dir.File("house.wrl"));

  std::vector<int> points(11);
  std::iota(points.begin(), points.end(), 1);
  const std::vector<std::string> v = Fields(text, "v ");
  EXPECT_EQ(v, VertexFields(points));
  std::vector<std::string> st = VrmlFaceNumbers(vrml, true);
  ASSERT_EQ(st.size(), 24u);
  st.resize(22);  // the triangle's repeated corner
  EXPECT_EQ(Fields(text, "vt "), st);

  SKIP_WITHOUT_ASSIMP();
  const std::vector<AssimpMesh> faces = ExpectAssimpReads({4, 4, 3}, 0, false);
  ASSERT_EQ(faces.size(), 3u);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (std::size_t i = 0; i < faces[f].positions.size(); ++i) {
      const double expected = ModelPoint(static_cast<int>(4 * f + i / 3 + 1))[i % 3];
      // The sixth decimal of the file, then single precision.
      EXPECT_NEAR(faces[f].positions[i], expected, 5e-7 + 1.2e-7 * std::fabs(expected)) << f;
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
  ExpectAssimpReads({4}, 0, true);
}

// The extension is matched without regard to case, and a dot in a directory name is left alone. A
// mesh called x.mtl gets x.mtl.mtl, since replacing its extension would give the library the
// mesh's own name.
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

// The library is written beside the mesh: when that cannot be, neither is.
TEST_F(ObjExportTest, AnUnopenableLibraryWritesNoMesh) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  std::filesystem::create_directory(dir.File("library.mtl"));
  EXPECT_EQ(ExportObjToPath(doc, dir.File("library.obj")), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"library.mtl"});
}

TEST_F(ObjExportTest, TexturesThatCannotBeWrittenAreListedOnceAndTheMeshIsStillWritten) {
  const int image = AddSolvedPhotograph();
  AddSquare(image, 1, 5);
  AddSquare(image, 5, 6);
  AddSquare(image, 9, 7);
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  // A directory under the texture's name makes the write fail while the rest of the export can go
  // on.
  std::filesystem::create_directory(dir.File("house0000.jpg"));
  std::filesystem::create_directory(dir.File("house0002.jpg"));
  const std::string text = Export(ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{"These texture files could not be written:\n" +
                                     dir.File("house0000.jpg") + "\n" + dir.File("house0002.jpg")});
  // The third face is still there, and the library below still refers to house0002.jpg although
  // that file could not be written.
  EXPECT_TRUE(text.ends_with("f 9/9 10/10 11/11 12/12\r\n"));
  EXPECT_NE(Mtl().find("map_Kd house0002.jpg\r\n"), std::string::npos);
  EXPECT_TRUE(Exists(dir.File("house0001.jpg")));
}

// The library fits under the limit, the mesh does not: the mesh, its library and its textures
// are one set, and the previous one stays whole. (Before, the new library replaced the old one
// beside the old mesh.)
TEST_F(ObjExportTest, AFailedMeshWriteKeepsThePreviousLibraryAndTextures) {
  const int image = AddSolvedPhotograph();
  while (doc.polygonCount < 20) AddSquare(image, 1 + 4 * doc.polygonCount, 5 + doc.polygonCount);
  doc.settings.textureWidth = doc.settings.textureHeight = 8;  // each JPEG well under the limit
  std::ofstream(path, std::ios::binary) << "previous";
  std::ofstream(dir.File("house.mtl"), std::ios::binary) << "previous library";
  std::ofstream(dir.File("house0004.jpg"), std::ios::binary) << "older";
  {
    const FileSizeLimit limit(4096);  // the library takes about 1 kB
    EXPECT_EQ(ExportObjToPath(doc, path), ExportStatus::kFailed);
  }
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(ReadFile(path), "previous");
  EXPECT_EQ(Mtl(), "previous library");
  EXPECT_EQ(ReadFile(dir.File("house0004.jpg")), "older");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.mtl", "house.obj", "house0004.jpg"}));

  // Without the limit all of it is replaced.
  services.prompts.ClearRecord();
  EXPECT_EQ(ExportObjToPath(doc, path), ExportStatus::kDone);
  EXPECT_TRUE(Mtl().ends_with("map_Kd house0019.jpg\r\n"));
  RasterImage texture(1, 1);
  EXPECT_TRUE(texture.LoadFromPath(dir.File("house0004.jpg")));
  EXPECT_EQ(dir.Names().size(), 22u);
}

}  // namespace
}  // namespace korvanel::test

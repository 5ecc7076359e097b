#include "export/gltf_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "export/vrml_export.h"
#include "export_fixture.h"
#include "gltf_readers.h"
#include "solver/camera_model.h"

namespace korvanel::test {
namespace {

using Json = nlohmann::json;

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

// The file split into its chunks, each checked against the container's rules as it is read.
struct Glb {
  Json json;
  std::string bin;

  // The values of an accessor of floats, `components` per element.
  std::vector<float> Floats(int accessor, int components) const {
    const Json& a = json["accessors"][accessor];
    EXPECT_EQ(a["componentType"], 5126);
    EXPECT_EQ(a["type"], components == 3 ? "VEC3" : "VEC2");
    const Json& view = json["bufferViews"][a["bufferView"].get<int>()];
    const std::size_t count = a["count"].get<std::size_t>() * components;
    EXPECT_EQ(view["byteLength"].get<std::size_t>(), 4 * count);
    std::vector<float> values(count);
    std::memcpy(values.data(), bin.data() + view["byteOffset"].get<std::size_t>(), 4 * count);
    return values;
  }
  std::vector<std::uint32_t> Indices(int accessor) const {
    const Json& a = json["accessors"][accessor];
    EXPECT_EQ(a["componentType"], 5125);
    EXPECT_EQ(a["type"], "SCALAR");
    const Json& view = json["bufferViews"][a["bufferView"].get<int>()];
    std::vector<std::uint32_t> values(a["count"].get<std::size_t>());
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = U32(bin, view["byteOffset"].get<std::size_t>() + 4 * i);
    return values;
  }
  std::string ViewBytes(int view) const {
    const Json& v = json["bufferViews"][view];
    return bin.substr(v["byteOffset"].get<std::size_t>(), v["byteLength"].get<std::size_t>());
  }
  // The primitives of the one mesh; empty without a mesh.
  Json Primitives() const {
    return json.contains("meshes") ? json["meshes"][0]["primitives"] : Json::array();
  }
  // The first primitive of the given mode whose material is named `material` ("" for none).
  Json Primitive(int mode, const std::string& material) const {
    for (const Json& p : Primitives()) {
      const std::string name =
          p.contains("material") ? json["materials"][p["material"].get<int>()]["name"] : "";
      if (p["mode"] == mode && name == material) return p;
    }
    ADD_FAILURE() << "no primitive " << mode << " " << material;
    return Json();
  }
};

Glb ReadGlb(const std::string& bytes) {
  Glb glb;
  EXPECT_GE(bytes.size(), 20u);
  if (bytes.size() < 20) return glb;
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  EXPECT_EQ(U32(bytes, 4), 2u);
  EXPECT_EQ(U32(bytes, 8), bytes.size());
  const std::uint32_t jsonLength = U32(bytes, 12);
  EXPECT_EQ(bytes.substr(16, 4), "JSON");
  EXPECT_EQ(jsonLength % 4, 0u);
  EXPECT_LE(20 + jsonLength, bytes.size());
  const std::string text = bytes.substr(20, jsonLength);
  // Padded with spaces only: the text ends at the last closing brace.
  const std::size_t end = text.find_last_of('}') + 1;
  EXPECT_EQ(text.find_first_not_of(' ', end), std::string::npos);
  EXPECT_LT(text.size() - end, 4u);
  glb.json = Json::parse(text);
  const std::size_t binAt = 20 + jsonLength;
  if (binAt == bytes.size()) {
    EXPECT_FALSE(glb.json.contains("buffers"));
    return glb;
  }
  const std::uint32_t binLength = U32(bytes, binAt);
  EXPECT_EQ(bytes.substr(binAt + 4, 4), std::string("BIN\0", 4));
  EXPECT_EQ(binLength % 4, 0u);
  EXPECT_EQ(binAt + 8 + binLength, bytes.size());
  glb.bin = bytes.substr(binAt + 8, binLength);
  EXPECT_EQ(glb.json["buffers"].size(), 1u);
  EXPECT_EQ(glb.json["buffers"][0]["byteLength"], binLength);
  // Every view starts at a multiple of 4 and lies in the chunk; the bytes between views are 0.
  std::vector<bool> covered(binLength, false);
  for (const Json& view : glb.json["bufferViews"]) {
    const std::size_t offset = view["byteOffset"], length = view["byteLength"];
    EXPECT_EQ(view["buffer"], 0);
    EXPECT_EQ(offset % 4, 0u) << view;
    EXPECT_LE(offset + length, binLength) << view;
    for (std::size_t i = offset; i < offset + length && i < binLength; ++i) {
      EXPECT_FALSE(covered[i]) << view;
      covered[i] = true;
    }
  }
  for (std::size_t i = 0; i < binLength; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(glb.bin[i], '\0') << i;
    }
  }
  return glb;
}

std::array<float, 3> AsFloats(const std::array<double, 3>& p) {
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

class GltfExportTest : public ExportTest {
 protected:
  Glb Export(ExportStatus expected = ExportStatus::kDone) {
    EXPECT_EQ(ExportGltfToPath(doc, path), expected);
    return ReadGlb(ReadFile(path));
  }

  // ModelPoint in glTF's metres, +Y up, as the file's floats.
  std::array<float, 3> GltfPoint(int point) {
    const std::array<double, 3> m = ModelPoint(point);
    return AsFloats({m[0] / 1000, m[2] / 1000, -m[1] / 1000});
  }
  std::vector<float> GltfPoints(const std::vector<int>& points) {
    std::vector<float> values;
    for (int point : points)
      for (float c : GltfPoint(point)) values.push_back(c);
    return values;
  }

  // A model with a frame of its own: photograph 1 (front camera) holds the unit square at z = 5
  // (polygon 1, points 1 .. 4) and a triangle (polygon 2, points 5 .. 7); line 1 (1-2) is the X
  // axis and the 250 mm scale line, line 2 (1-4) the Y axis, line 3 runs from 4 to the lone point
  // 8, line 4 ends at the unsolved point 9. Photograph 2 is solved and turned on all three axes;
  // photograph 3 has no camera.
  void AddModel() {
    const int front = AddSolvedPhotograph();
    AddSquare(front, 1, 5);
    SetWorld(5, -1, 0, 6);
    SetWorld(6, -0.5, 0.2, 6.2);
    SetWorld(7, -0.8, 1, 6.4);
    doc.AddPolygon(front, {5, 6, 7, 7});
    SetWorld(8, 0.5, 2, 7);
    doc.highestPointNumber = 9;
    doc.AddLine(1, 2);
    doc.AddLine(1, 4);
    doc.AddLine(4, 8);
    doc.AddLine(8, 9);
    UseLinesOneAndTwoAsFrame(250);

    const int turned = AddSolvedPhotograph(800, 600, 500);
    CameraRecord& camera = doc.cameras[turned - 1];
    camera.alpha = 12;
    camera.beta = 25;
    camera.gamma = 8;
    // Centre at (2.5, -0.5, 1): t = -R C.
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const double centre[3] = {2.5, -0.5, 1};
    double* t[3] = {&camera.X0, &camera.Y0, &camera.Z0};
    for (int i = 0; i < 3; ++i)
      *t[i] = -(r.m[3 * i] * centre[0] + r.m[3 * i + 1] * centre[1] + r.m[3 * i + 2] * centre[2]);
    AddPhotograph(RasterImage(640, 480));

    doc.settings.vrmlExportLines = 1;
    doc.settings.textureWidth = doc.settings.textureHeight = 64;
  }

  std::string path = dir.File("house.glb");
};

TEST_F(GltfExportTest, KhronosValidatorAndAssimpReadEveryKindOfModel) {
  AddModel();
  struct Case {
    const char* name;
    int lines, polygons, textures;
    int meshes;  // what assimp makes of it: one mesh per primitive
  };
  const Case cases[] = {
      {"lines and textured faces", 1, 1, 1, 3},
      {"untextured faces", 1, 1, 0, 2},
      {"textured faces", 0, 1, 1, 2},
      {"lines only", 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.settings.vrmlExportLines = c.lines;
    doc.settings.vrmlExportPolygons = c.polygons;
    doc.settings.vrmlExportTexture = c.textures;
    const Glb glb = Export();
    EXPECT_EQ(glb.json["asset"]["version"], "2.0");
    EXPECT_EQ(glb.json["asset"]["generator"], std::string("Korvanel ") + KORVANEL_VERSION);
    EXPECT_EQ(glb.Primitives().size(), static_cast<std::size_t>(c.meshes));
    EXPECT_EQ(glb.json.contains("cameras") ? glb.json["cameras"].size() : 0u, 2u);
    EXPECT_EQ(glb.json.contains("images"), c.polygons && c.textures);
    EXPECT_TRUE(glb.json.contains("buffers"));
    if (HaveGltfValidator()) ExpectKhronosValid(path, dir, c.name);
    // Castle Game Engine's reader refuses a camera without a far plane.
    if (Executable(kTovrmlx3d)) ExpectTovrmlx3dReads(path, dir);
    // Assimp refuses any scene without a mesh ("No materials remaining"), whatever the file.
    if (Executable(kAssimpProgram) && c.meshes > 0) {
      AssimpInfo info = ReadAssimpInfo(path, dir);
      EXPECT_EQ(info.problems, std::vector<std::string>{});
      EXPECT_EQ(info.counts["Meshes"], c.meshes);
      EXPECT_EQ(info.counts["Cameras"], 2);
      EXPECT_EQ(info.counts["Textures (embed.)"], c.polygons && c.textures ? 2 : 0);
    }
  }
  // Cameras alone are no export: assimp refuses any scene without a mesh ("No materials
  // remaining"), whatever the file.
  doc.settings.vrmlExportLines = doc.settings.vrmlExportPolygons = 0;
  services.prompts.ClearRecord();
  EXPECT_EQ(ExportGltfToPath(doc, dir.File("cameras.glb")), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{kNoLinesOrPolygonsToExportMessage});
  EXPECT_FALSE(Exists(dir.File("cameras.glb")));
  SKIP_WITHOUT_GLTF_VALIDATOR();
  if (!Executable(kAssimpProgram)) GTEST_SKIP() << "no " << kAssimpProgram;
}

TEST_F(GltfExportTest, PositionsAreModelMillimetresAsMetresWithZTurnedUp) {
  AddModel();
  const Glb glb = Export();
  // The frame is the axes' and the unit the scale line's: point 2 lies 250 mm along X, point 4
  // 250 mm along Y, which glTF has as -z, and point 8 (125, 500, -500) mm, 2 solver units behind
  // the square, whose model Z is glTF's y.
  const std::pair<int, std::array<float, 3>> expected[] = {
      {1, {0, 0, 0}}, {2, {0.25, 0, 0}}, {4, {0, 0, -0.25}}, {8, {0.125, -0.5, -0.5}}};
  for (const auto& [point, gltf] : expected) {
    const std::array<float, 3> p = GltfPoint(point);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], gltf[i], 1e-6) << point << " " << i;
  }

  // The lines are welded over the points they join, in ascending point number; line 4 has an
  // unsolved end.
  const Json lines = glb.Primitive(1, "");
  EXPECT_EQ(glb.Floats(lines["attributes"]["POSITION"], 3), GltfPoints({1, 2, 4, 8}));
  EXPECT_EQ(glb.Indices(lines["indices"]), (std::vector<std::uint32_t>{0, 1, 0, 2, 2, 3}));
  EXPECT_FALSE(lines["attributes"].contains("TEXCOORD_0"));

  const Json square = glb.Primitive(4, "polygon1");
  const Json triangle = glb.Primitive(4, "polygon2");
  EXPECT_EQ(glb.Floats(square["attributes"]["POSITION"], 3), GltfPoints({1, 2, 3, 4}));
  EXPECT_EQ(glb.Floats(triangle["attributes"]["POSITION"], 3), GltfPoints({5, 6, 7}));
  EXPECT_EQ(glb.Indices(triangle["indices"]), (std::vector<std::uint32_t>{0, 1, 2}));

  // Every POSITION accessor carries the bounds of its own floats.
  for (const Json& primitive : glb.Primitives()) {
    const int accessor = primitive["attributes"]["POSITION"];
    const std::vector<float> p = glb.Floats(accessor, 3);
    for (std::size_t k = 0; k < 3; ++k) {
      float low = p[k], high = p[k];
      for (std::size_t i = k; i < p.size(); i += 3) {
        low = std::min(low, p[i]);
        high = std::max(high, p[i]);
      }
      EXPECT_EQ(glb.json["accessors"][accessor]["min"][k].get<double>(), low) << accessor;
      EXPECT_EQ(glb.json["accessors"][accessor]["max"][k].get<double>(), high) << accessor;
    }
  }
}

TEST_F(GltfExportTest, EachFaceHasItsOwnMaterialWithTheVrmlExportsTexture) {
  AddModel();
  const Glb glb = Export();
  TempDir vrmlDir;
  ASSERT_EQ(ExportVrmlToPath(doc, vrmlDir.File("house.wrl")), ExportStatus::kDone);
  ASSERT_EQ(glb.json["materials"].size(), 2u);
  ASSERT_EQ(glb.json["images"].size(), 2u);
  EXPECT_EQ(glb.json["extensionsUsed"], Json::array({"KHR_materials_unlit"}));
  std::set<int> textures;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const Json face = glb.Primitive(4, "polygon" + std::to_string(n));
    const Json& material = glb.json["materials"][face["material"].get<int>()];
    EXPECT_TRUE(material["doubleSided"].get<bool>());
    EXPECT_TRUE(material["extensions"].contains("KHR_materials_unlit"));
    EXPECT_EQ(material["pbrMetallicRoughness"]["metallicFactor"], 0.0);
    const int texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    textures.insert(texture);
    const Json& image = glb.json["images"][glb.json["textures"][texture]["source"].get<int>()];
    EXPECT_EQ(image["mimeType"], "image/jpeg");
    EXPECT_FALSE(image.contains("uri"));
    // The same encoder on the same raster: the bytes of the VRML export's file.
    EXPECT_EQ(glb.ViewBytes(image["bufferView"]),
              ReadFile(vrmlDir.File("house000" + std::to_string(n - 1) + ".jpg")));
  }
  EXPECT_EQ(textures.size(), 2u);
  // The square's texture coordinates are the VRML ones with t counted from the top.
  const std::vector<float> st =
      glb.Floats(glb.Primitive(4, "polygon1")["attributes"]["TEXCOORD_0"], 2);
  EXPECT_EQ(st, (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(GltfExportTest, TextureCoordinatesFindEachCornerWhereThePhotographShowsIt) {
  AddModel();
  const Glb glb = Export();
  const RasterImage& photo = *doc.images[0];
  const CameraRecord& camera = doc.cameras[0];
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const Json face = glb.Primitive(4, "polygon" + std::to_string(n));
    const Json& material = glb.json["materials"][face["material"].get<int>()];
    const int texture = material["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    const int view =
        glb.json["images"][glb.json["textures"][texture]["source"].get<int>()]["bufferView"];
    const std::string jpeg = dir.File("texture.jpg");
    std::ofstream(jpeg, std::ios::binary) << glb.ViewBytes(view);
    RasterImage decoded(1, 1);
    ASSERT_TRUE(decoded.LoadFromPath(jpeg));
    const std::vector<float> st = glb.Floats(face["attributes"]["TEXCOORD_0"], 2);
    const std::array<int, 4> corners =
        n == 1 ? std::array<int, 4>{1, 2, 3, 4} : std::array<int, 4>{5, 6, 7, 7};
    for (std::size_t k = 0; k < st.size() / 2; ++k) {
      // glTF's (0, 0) is the first texel of the first row in the file.
      const int column =
          std::min(static_cast<int>(st[2 * k] * decoded.width()), decoded.width() - 1);
      const int row =
          std::min(static_cast<int>(st[2 * k + 1] * decoded.height()), decoded.height() - 1);
      Point3 corner;
      doc.GetWorldPoint(corners[k], corner.x, corner.y, corner.z);
      const PixelPosition seen = ProjectPoint(camera, corner);
      const std::uint8_t* expected = photo.PixelAt(static_cast<int>(std::lround(seen.x)),
                                                   static_cast<int>(std::lround(seen.y)));
      const std::uint8_t* texel = decoded.PixelAt(column, row);
      for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(texel[c], expected[c], 6) << "corner " << k << " channel " << c;
    }
  }
}

TEST_F(GltfExportTest, QuadrilateralsAreSplitInsideThemselves) {
  const int image = AddSolvedPhotograph();
  // A square and a dart (concave at one corner) started at each of its corners, so that the
  // reflex corner takes every place; every one lies in the plane z = 5 and has area 1.5 apart
  // from the square's 1.
  const double dart[4][2] = {{0, 0}, {2, 1}, {0, 2}, {0.5, 1}};
  int point = 1;
  for (int start = 0; start < 4; ++start) {
    std::array<int, 4> numbers{};
    for (int k = 0; k < 4; ++k) {
      const double* c = dart[(start + k) % 4];
      SetWorld(point, c[0] + 3 * start, c[1], 5);
      numbers[k] = point++;
    }
    doc.AddPolygon(image, numbers);
  }
  AddSquare(image, point, 5);
  doc.settings.textureWidth = doc.settings.textureHeight = 8;
  const Glb glb = Export();
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const Json face = glb.Primitive(4, "polygon" + std::to_string(n));
    const std::vector<float> p = glb.Floats(face["attributes"]["POSITION"], 3);
    const std::vector<std::uint32_t> indices = glb.Indices(face["indices"]);
    ASSERT_EQ(indices.size(), 6u);
    double area = 0;
    std::set<std::uint32_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), 4u);
    for (std::size_t t = 0; t < 6; t += 3) {
      // In glTF's x and z, the model's x and -y; without a scale line a metre is a solver unit.
      auto at = [&](int k, int axis) { return double{p[3 * indices[t + k] + axis]}; };
      area += std::fabs((at(1, 0) - at(0, 0)) * (at(2, 2) - at(0, 2)) -
                        (at(2, 0) - at(0, 0)) * (at(1, 2) - at(0, 2))) /
              2;
    }
    EXPECT_NEAR(area, n == 5 ? 1.0 : 1.5, 1e-5);
  }
}

TEST_F(GltfExportTest, WithoutTexturesTheFacesShareOneMaterialAndTheirVertices) {
  AddModel();
  // A second square sharing the first one's edge 2-3.
  SetWorld(10, 2, 0, 5);
  SetWorld(11, 2, 1, 5);
  doc.AddPolygon(1, {2, 10, 11, 3});
  doc.settings.vrmlExportTexture = 0;
  doc.settings.vrmlExportLines = 0;
  const Glb glb = Export();
  ASSERT_EQ(glb.Primitives().size(), 1u);
  const Json faces = glb.Primitive(4, "polygons");
  EXPECT_EQ(glb.Floats(faces["attributes"]["POSITION"], 3),
            GltfPoints({1, 2, 3, 4, 5, 6, 7, 10, 11}));
  EXPECT_FALSE(faces["attributes"].contains("TEXCOORD_0"));
  EXPECT_EQ(glb.Indices(faces["indices"]),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 1, 7, 8, 1, 8, 2}));
  EXPECT_EQ(glb.json["materials"].size(), 1u);
  EXPECT_FALSE(glb.json["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
  for (const char* absent : {"images", "textures", "samplers"})
    EXPECT_FALSE(glb.json.contains(absent)) << absent;
}

TEST_F(GltfExportTest, SkipsThePolygonsTheOtherExportsSkip) {
  AddPolygonsOfEverySkippedKind();
  doc.settings.textureWidth = doc.settings.textureHeight = 8;
  const Glb glb = Export();
  std::vector<std::string> names;
  for (const Json& material : glb.json["materials"]) names.push_back(material["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"polygon1", "polygon3", "polygon8"}));
  EXPECT_EQ(glb.Primitives().size(), 3u);
  EXPECT_TRUE(services.prompts.messages().empty());
  SKIP_WITHOUT_GLTF_VALIDATOR();
  ExpectKhronosValid(path, dir);
}

// Where the glTF camera of a photograph sees a point: the node's inverse transform, then the
// perspective projection glTF defines, from clip space to pixels with rows down.
PixelPosition SeenByNode(const Json& gltf, const Json& node, const std::array<float, 3>& point,
                         double* depth) {
  const Json& perspective = gltf["cameras"][node["camera"].get<int>()]["perspective"];
  const double x = node["rotation"][0], y = node["rotation"][1], z = node["rotation"][2],
               w = node["rotation"][3];
  // The rotation matrix of the unit quaternion (x, y, z, w).
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  double d[3], local[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) d[i] = point[i] - node["translation"][i].get<double>();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) local[i] += r[j][i] * d[j];
  const double f = 1 / std::tan(perspective["yfov"].get<double>() / 2);
  const double aspect = perspective["aspectRatio"];
  const double ndcX = f / aspect * local[0] / -local[2];
  const double ndcY = f * local[1] / -local[2];
  *depth = -local[2];
  return {(ndcX + 1) / 2, (1 - ndcY) / 2};  // as fractions of the width and the height
}

TEST_F(GltfExportTest, EachSolvedPhotographsCameraSeesThePointsWhereItsPhotographShowsThem) {
  AddModel();
  const Glb glb = Export();
  const Json& nodes = glb.json["nodes"];
  std::map<std::string, Json> byName;
  for (const Json& node : nodes) byName[node["name"]] = node;
  ASSERT_EQ(byName.size(), 3u);  // the model and photographs 1 and 2; 3 has no camera
  ASSERT_TRUE(byName.count("model"));
  for (int image = 1; image <= 2; ++image) {
    SCOPED_TRACE(image);
    const Json& node = byName["photograph " + std::to_string(image)];
    ASSERT_TRUE(node.contains("camera"));
    const CameraRecord& camera = doc.cameras[image - 1];
    const Json& perspective = glb.json["cameras"][node["camera"].get<int>()]["perspective"];
    EXPECT_DOUBLE_EQ(perspective["aspectRatio"].get<double>(),
                     camera.imageWidth / camera.imageHeight);
    const double znear = perspective["znear"], zfar = perspective["zfar"];
    EXPECT_GT(znear, 0.0);
    EXPECT_GT(zfar, znear);
    double r2 = 0;
    for (int k = 0; k < 4; ++k) r2 += std::pow(node["rotation"][k].get<double>(), 2);
    EXPECT_NEAR(r2, 1, 1e-12);
    for (int point = 1; point <= 8; ++point) {
      Point3 world;
      doc.GetWorldPoint(point, world.x, world.y, world.z);
      const PixelPosition expected = ProjectPoint(camera, world);
      double depth = 0;
      const PixelPosition seen = SeenByNode(glb.json, node, GltfPoint(point), &depth);
      // Single-precision positions a few metres away: well below a thousandth of a pixel.
      EXPECT_NEAR(seen.x * camera.imageWidth, expected.x, 1e-3) << point;
      EXPECT_NEAR(seen.y * camera.imageHeight, expected.y, 1e-3) << point;
      // In front of the camera, between its near and far planes.
      EXPECT_GT(depth, znear) << point;
      EXPECT_LT(depth, zfar) << point;
    }
    // Wherever a viewer stands among the cameras, the far plane holds every vertex of the file and
    // every other camera.
    std::vector<float> everything;
    for (const Json& primitive : glb.Primitives()) {
      const std::vector<float> v = glb.Floats(primitive["attributes"]["POSITION"], 3);
      everything.insert(everything.end(), v.begin(), v.end());
    }
    for (const Json& other : nodes)
      if (other.contains("camera"))
        for (int k = 0; k < 3; ++k) everything.push_back(other["translation"][k].get<float>());
    ASSERT_GT(everything.size(), 3 * 8u);
    for (const Json& from : nodes) {
      if (!from.contains("camera")) continue;
      for (std::size_t i = 0; i < everything.size(); i += 3) {
        double squares = 0;
        for (int k = 0; k < 3; ++k)
          squares += std::pow(everything[i + k] - from["translation"][k].get<double>(), 2);
        EXPECT_LT(std::sqrt(squares), zfar) << from["name"] << " " << i / 3;
      }
    }
  }
  // The lens distortion stays out, as glTF has none: the node is that of the pinhole camera.
  doc.cameras[1].k1 = 1e-7;
  EXPECT_EQ(Export().json["nodes"], nodes);
}

// Debian's view3dscene refused a camera without a far plane ("missing zfar field") and showed
// nothing. Looking through photograph 1 it shows the textured square where the photograph has it:
// x 320 .. 400 and y 160 .. 240 of 640 x 480, so about (180, 100) of its 320 x 240 window.
TEST_F(GltfExportTest, View3dsceneShowsTheModelThroughAPhotographsCamera) {
  if (!Executable(kView3dscene) || !Executable(kXvfbRun))
    GTEST_SKIP() << "no " << kView3dscene << " or " << kXvfbRun;
  AddModel();
  Export();
  const std::string png = dir.File("through1.png");
  const ProgramRun run = ShowInView3dscene(path, 0, png, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  RasterImage shot(1, 1);
  ASSERT_TRUE(shot.LoadFromPath(png)) << run.err;
  ASSERT_EQ(shot.width(), 320);
  ASSERT_EQ(shot.height(), 240);
  const std::uint8_t* background = shot.PixelAt(5, 5);
  const std::uint8_t* square = shot.PixelAt(180, 100);
  EXPECT_FALSE(std::equal(square, square + 3, background));
  int drawn = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      drawn += std::equal(background, background + 3, shot.PixelAt(x, y)) ? 0 : 1;
  EXPECT_GT(drawn, 320 * 240 / 100);  // the square alone covers 2 %
}

}  // namespace
}  // namespace korvanel::test

#include "export/gltf_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_frame.h"
#include "export/rotation_quaternion.h"
#include "export/texture_extraction.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr ExportContent kContent = FaceExportMissing;

using Json = nlohmann::ordered_json;

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr std::size_t kGlbHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

constexpr int kComponentFloat = 5126;
constexpr int kComponentUnsignedInt = 5125;
constexpr int kTargetArrayBuffer = 34962;
constexpr int kTargetElementArrayBuffer = 34963;
constexpr int kModeLines = 1;
constexpr int kModeTriangles = 4;
constexpr int kFilterLinear = 9729;
constexpr int kWrapClampToEdge = 33071;

constexpr const char* kUnlit = "KHR_materials_unlit";

using Vec3f = std::array<float, 3>;
using Vec2f = std::array<float, 2>;

// Model millimetres, +Z up, to glTF metres, +Y up.
Point3 ToGltf(const Point3& model) {
  return {model.x / 1000.0, model.z / 1000.0, -model.y / 1000.0};
}

Vec3f ToFloats(const Point3& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

void AppendU32(std::string& out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

void AppendFloat(std::string& out, float value) {
  AppendU32(out, std::bit_cast<std::uint32_t>(value));
}

// The JSON's arrays, and the BIN chunk that its bufferViews describe.
class GltfBuilder {
 public:
  explicit GltfBuilder(Json& gltf) : gltf_(gltf) {}

  const std::string& bytes() const { return bytes_; }

  int View(std::string_view data, int target) {
    Pad();
    Json view = {{"buffer", 0}, {"byteOffset", bytes_.size()}, {"byteLength", data.size()}};
    if (target != 0) view["target"] = target;
    bytes_.append(data);
    return Add("bufferViews", std::move(view));
  }

  // POSITION needs its bounds, taken from the floats as written.
  int Positions(const std::vector<Vec3f>& points) {
    std::string data;
    Vec3f low = points.front(), high = points.front();
    for (const Vec3f& p : points) {
      for (std::size_t k = 0; k < 3; ++k) {
        AppendFloat(data, p[k]);
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    Json accessor =
        Accessor(View(data, kTargetArrayBuffer), kComponentFloat, points.size(), "VEC3");
    accessor["min"] = low;
    accessor["max"] = high;
    return Add("accessors", std::move(accessor));
  }

  int TextureCoordinates(const std::vector<Vec2f>& coordinates) {
    std::string data;
    for (const Vec2f& st : coordinates) {
      AppendFloat(data, st[0]);
      AppendFloat(data, st[1]);
    }
    return Add("accessors", Accessor(View(data, kTargetArrayBuffer), kComponentFloat,
                                     coordinates.size(), "VEC2"));
  }

  int Indices(const std::vector<std::uint32_t>& indices) {
    std::string data;
    for (std::uint32_t i : indices) AppendU32(data, i);
    return Add("accessors", Accessor(View(data, kTargetElementArrayBuffer), kComponentUnsignedInt,
                                     indices.size(), "SCALAR"));
  }

  int Add(const char* array, Json item) {
    Json& items = gltf_[array];
    items.push_back(std::move(item));
    return static_cast<int>(items.size()) - 1;
  }

  void Pad() { bytes_.append((4 - bytes_.size() % 4) % 4, '\0'); }

 private:
  static Json Accessor(int view, int component, std::size_t count, const char* type) {
    return {{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}};
  }

  Json& gltf_;
  std::string bytes_;
};

// A polygon that becomes a face, as the OBJ export collects them.
struct Face {
  int polygon = 0;
  PolygonSource source;
  PlaneFrame frame;
  std::array<int, 4> points{};
  int cornerCount = 4;  // 3 for a triangle, whose stored fourth corner repeats the third
};

std::vector<std::pair<int, int>> CollectLines(const CKorvanelDoc& doc) {
  std::vector<std::pair<int, int>> lines;
  if (!doc.settings.vrmlExportLines) return lines;
  // A solved point beyond the highest point number (a damaged file) ends no line, as in the
  // VRML export.
  const int highest = doc.GetHighestPointNumber();
  auto solved = [&](int point) {
    return point >= 1 && point <= highest && doc.IsWorldPointSet(point);
  };
  for (int n = 1; n <= doc.GetLineCount(); ++n) {
    int a = 0, b = 0;
    doc.GetLine(n, a, b);
    if (solved(a) && solved(b)) lines.emplace_back(a, b);
  }
  return lines;
}

std::vector<Face> CollectFaces(const CKorvanelDoc& doc) {
  std::vector<Face> faces;
  if (!doc.settings.vrmlExportPolygons) return faces;
  for (int n = 1; n <= doc.GetPolygonCount(); ++n) {
    const std::optional<TexturedFace> textured = TexturedFaceOf(doc, n);
    if (!textured) continue;
    Face face;
    face.polygon = n;
    face.source = textured->source;
    face.frame = textured->frame;
    int owner = 0;
    doc.GetPolygon(n, owner, face.points);
    if (face.points[3] == face.points[2]) face.cornerCount = 3;
    faces.push_back(face);
  }
  return faces;
}

// The corners of the face's triangles. A quadrilateral is split along the diagonal both of whose
// triangles turn the way the whole does in the plane frame: for a concave one only the diagonal
// from the reflex corner stays inside.
std::vector<int> Triangles(const Face& face) {
  if (face.cornerCount == 3) return {0, 1, 2};
  std::array<TexturePosition, 4> q;
  for (std::size_t k = 0; k < 4; ++k) q[k] = TextureCoordinate(face.frame, face.source.corners[k]);
  auto area = [&](int a, int b, int c) {
    return (q[b].s - q[a].s) * (q[c].t - q[a].t) - (q[c].s - q[a].s) * (q[b].t - q[a].t);
  };
  const double whole = area(0, 1, 2) + area(0, 2, 3);
  if (area(0, 1, 2) * whole > 0.0 && area(0, 2, 3) * whole > 0.0) return {0, 1, 2, 0, 2, 3};
  return {1, 2, 3, 1, 3, 0};
}

Json Material(const std::string& name, std::optional<int> texture) {
  Json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
  if (texture) pbr["baseColorTexture"] = {{"index", *texture}};
  return {{"name", name},
          {"pbrMetallicRoughness", std::move(pbr)},
          {"doubleSided", true},
          {"extensions", {{kUnlit, Json::object()}}}};
}

class GltfWriter {
 public:
  GltfWriter(const CKorvanelDoc& doc, RasterImage& texture)
      : doc_(doc), frame_(ExportFrame::Model(doc)), texture_(texture), builder_(gltf_) {
    // Positions are floats, about 7 digits: surveyed coordinates keep theirs only near an
    // origin, which the model's node carries back (JSON numbers are doubles).
    if (InControlFrame(doc)) {
      Point3 sum{};
      int n = 0;
      for (const ControlPoint& p : doc.control.points) {
        if (!p.IsFull()) continue;
        sum = sum + Point3{p.x, p.y, p.z};
        ++n;
      }
      if (n > 0) {
        const Point3 centre = ToGltf(sum / n);
        offset_ = {std::round(centre.x), std::round(centre.y), std::round(centre.z)};
      }
    }
  }

  // The whole file, GLB header and chunks.
  std::string Build() {
    gltf_["asset"] = {{"version", "2.0"},
                      {"generator", std::string("Korvanel ") + KORVANEL_VERSION}};
    if (!doc_.control.coordinateSystem.empty())
      gltf_["asset"]["extras"] = {{"coordinateSystem", doc_.control.coordinateSystem}};
    gltf_["scene"] = 0;
    Json nodes = Json::array();
    Json primitives = Json::array();
    AddLines(primitives);
    AddFaces(primitives);
    if (!primitives.empty()) {
      Json node = {{"name", "model"}, {"mesh", 0}};
      if (offset_.x != 0.0 || offset_.y != 0.0 || offset_.z != 0.0)
        node["translation"] = {offset_.x, offset_.y, offset_.z};
      nodes.push_back(builder_.Add("nodes", std::move(node)));
      builder_.Add("meshes", {{"name", "model"}, {"primitives", std::move(primitives)}});
    }
    AddCameras(nodes);
    Json scene = {{"name", "model"}};
    if (!nodes.empty()) scene["nodes"] = std::move(nodes);
    gltf_["scenes"] = Json::array({std::move(scene)});
    if (gltf_.contains("materials")) gltf_["extensionsUsed"] = Json::array({kUnlit});
    builder_.Pad();
    if (!builder_.bytes().empty()) {
      Json buffer = {{"byteLength", builder_.bytes().size()}};
      gltf_["buffers"] = Json::array({std::move(buffer)});
    }
    return Container();
  }

 private:
  Vec3f Vertex(int point) const {
    Point3 solver;
    doc_.GetWorldPoint(point, solver.x, solver.y, solver.z);
    return ToFloats(ToGltf(frame_(solver)) - offset_);
  }

  // The points marked in `vertexOf` (1 for used) become vertices in point order: each mark turns
  // into its vertex's index, and the vertices' positions are returned.
  std::vector<Vec3f> NumberVertices(std::vector<std::uint32_t>& vertexOf) const {
    std::vector<Vec3f> positions;
    for (int point = 1; point <= MAX_POINT_NUMBER; ++point) {
      if (vertexOf[point] == 0) continue;
      vertexOf[point] = static_cast<std::uint32_t>(positions.size());
      positions.push_back(Vertex(point));
    }
    return positions;
  }

  void AddLines(Json& primitives) {
    const std::vector<std::pair<int, int>> lines = CollectLines(doc_);
    if (lines.empty()) return;
    std::vector<std::uint32_t> vertexOf(MAX_POINT_NUMBER + 1, 0);
    for (const auto& [a, b] : lines) vertexOf[a] = vertexOf[b] = 1;
    const std::vector<Vec3f> positions = NumberVertices(vertexOf);
    std::vector<std::uint32_t> indices;
    for (const auto& [a, b] : lines) {
      indices.push_back(vertexOf[a]);
      indices.push_back(vertexOf[b]);
    }
    const int position = builder_.Positions(positions);
    primitives.push_back({{"attributes", {{"POSITION", position}}},
                          {"indices", builder_.Indices(indices)},
                          {"mode", kModeLines}});
  }

  void AddFaces(Json& primitives) {
    const std::vector<Face> faces = CollectFaces(doc_);
    if (faces.empty()) return;
    if (doc_.settings.vrmlExportTexture != 0) {
      builder_.Add("samplers", {{"magFilter", kFilterLinear},
                                {"minFilter", kFilterLinear},
                                {"wrapS", kWrapClampToEdge},
                                {"wrapT", kWrapClampToEdge}});
      for (const Face& face : faces) primitives.push_back(TexturedFace(face));
      return;
    }
    // One material for all: the faces share the vertices of their points.
    std::vector<std::uint32_t> vertexOf(MAX_POINT_NUMBER + 1, 0);
    for (const Face& face : faces)
      for (int k = 0; k < face.cornerCount; ++k) vertexOf[face.points[k]] = 1;
    const std::vector<Vec3f> positions = NumberVertices(vertexOf);
    std::vector<std::uint32_t> indices;
    for (const Face& face : faces)
      for (int k : Triangles(face)) indices.push_back(vertexOf[face.points[k]]);
    const int position = builder_.Positions(positions);
    const int material = builder_.Add("materials", Material("polygons", std::nullopt));
    primitives.push_back({{"attributes", {{"POSITION", position}}},
                          {"indices", builder_.Indices(indices)},
                          {"material", material},
                          {"mode", kModeTriangles}});
  }

  Json TexturedFace(const Face& face) {
    const std::string name = "polygon" + std::to_string(face.polygon);
    std::vector<Vec3f> positions;
    std::vector<Vec2f> coordinates;
    for (int k = 0; k < face.cornerCount; ++k) {
      positions.push_back(Vertex(face.points[k]));
      const TexturePosition st = TextureCoordinate(face.frame, face.source.corners[k]);
      coordinates.push_back({static_cast<float>(st.s), static_cast<float>(1.0 - st.t)});
    }
    std::vector<std::uint32_t> indices;
    for (int k : Triangles(face)) indices.push_back(static_cast<std::uint32_t>(k));

    ExtractPlanarTexture(texture_, face.frame, *face.source.photo, *face.source.camera);
    // A texture raster is never empty, so only memory can fail the encoder.
    if (!texture_.EncodeJpeg(jpeg_, kTextureJpegQuality)) throw std::bad_alloc();
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg_.data()), jpeg_.size());
    const int image = builder_.Add(
        "images",
        {{"name", name}, {"bufferView", builder_.View(bytes, 0)}, {"mimeType", "image/jpeg"}});
    const int texture = builder_.Add("textures", {{"sampler", 0}, {"source", image}});
    const int material = builder_.Add("materials", Material(name, texture));

    const int position = builder_.Positions(positions);
    const int textureCoordinate = builder_.TextureCoordinates(coordinates);
    return {{"attributes", {{"POSITION", position}, {"TEXCOORD_0", textureCoordinate}}},
            {"indices", builder_.Indices(indices)},
            {"material", material},
            {"mode", kModeTriangles}};
  }

  void AddCameras(Json& nodes) {
    const double zfar = FarPlane();
    for (int image = 1; image <= doc_.GetImageCount(); ++image) {
      const CameraRecord& camera = doc_.cameras[static_cast<std::size_t>(image - 1)];
      if (!camera.IsSolved()) continue;
      const std::optional<Json> node = CameraNode(camera, image, zfar);
      if (node) nodes.push_back(builder_.Add("nodes", *node));
    }
  }

  // The projection centre -R^T t of a camera, in the solver frame.
  static Point3 Centre(const Rotation33& r, const double t[3]) {
    double c[3];
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int i = 0; i < 3; ++i) sum -= r.m[i * 3 + j] * t[i];
      c[j] = sum;
    }
    return {c[0], c[1], c[2]};
  }

  static Point3 Centre(const CameraRecord& camera) {
    const double t[3] = {camera.X0, camera.Y0, camera.Z0};
    return Centre(RotationValues(camera.alpha, camera.beta, camera.gamma), t);
  }

  // The node of a solved camera; nullopt when its numbers describe no camera.
  std::optional<Json> CameraNode(const CameraRecord& camera, int image, double zfar) {
    const double w = camera.imageWidth, h = camera.imageHeight, c = camera.c;
    if (!(w > 0.0 && h > 0.0 && c > 0.0) || w == NOT_SET || h == NOT_SET || c == NOT_SET)
      return std::nullopt;
    const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
    const double t[3] = {camera.X0, camera.Y0, camera.Z0};
    const Point3 position = ToGltf(frame_(Centre(r, t)));

    // glTF g = k A Rm F x + g0 for solver x, A the turn to +Y up, Rm the model frame's rotation,
    // F = diag(1, 1, -1) the mirror. The camera's own glTF axes are l = F (R x + t): x right,
    // y up, looking down -z. Hence l ~ F R (A Rm F)^T (g - centre), and the node's rotation,
    // which takes l to g, is Q = A Rm F R^T F; F appears twice, so Q is a proper rotation.
    const ModelFrame model = doc_.ComputedModelFrame();
    double q[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // (Rm F R^T F)(i, j) = sum_k Rm(i, k) f_k R(j, k) f_j.
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
          const double fk = k == 2 ? -1.0 : 1.0;
          sum += model.rotation.Get(i + 1, k + 1) * fk * r.m[j * 3 + k];
        }
        q[i][j] = j == 2 ? -sum : sum;
      }
    }
    // A takes rows (0, 1, 2) to (0, 2, -1).
    const double turned[3][3] = {
        {q[0][0], q[0][1], q[0][2]}, {q[2][0], q[2][1], q[2][2]}, {-q[1][0], -q[1][1], -q[1][2]}};
    const std::optional<std::array<double, 4>> rotation = Quaternion(turned);
    if (!rotation || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z))
      return std::nullopt;

    const std::string name = "photograph " + std::to_string(image);
    const double znear = NearPlane(r, t);
    Json perspective = {{"yfov", 2.0 * std::atan(h / (2.0 * c))},
                        {"aspectRatio", w / h},
                        {"znear", znear},
                        {"zfar", std::max(zfar, 2.0 * znear)}};
    const int index = builder_.Add(
        "cameras", {{"name", name}, {"type", "perspective"}, {"perspective", perspective}});
    return Json{{"name", name},
                {"camera", index},
                {"rotation", *rotation},
                {"translation", {position.x, position.y, position.z}}};
  }

  // Half the depth of the nearest solved point in front of the camera, in metres, so that a
  // viewer looking through it clips nothing of the model; a hundredth of a solver unit without one.
  double NearPlane(const Rotation33& r, const double t[3]) const {
    const double metresPerUnit = std::fabs(doc_.ScaleFactor()) / 1000.0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int point = 1; point <= doc_.GetHighestPointNumber(); ++point) {
      if (!doc_.IsWorldPointSet(point)) continue;
      Point3 x;
      doc_.GetWorldPoint(point, x.x, x.y, x.z);
      const double depth = r.m[6] * x.x + r.m[7] * x.y + r.m[8] * x.z + t[2];
      if (depth > 0.0) nearest = std::min(nearest, depth);
    }
    const double znear = (std::isfinite(nearest) ? 0.5 * nearest : 0.01) * metresPerUnit;
    return znear > 0.0 && std::isfinite(znear) ? znear : 0.01;
  }

  // Twice the largest distance from a solved camera to a solved point or to another solved
  // camera, in metres, the same for every camera: whether one looks through a camera or moves
  // between them, nothing of the model lies beyond it. Some viewers refuse a camera without a far
  // plane. A hundredth of a solver unit for a camera alone; a finite value whatever the numbers.
  double FarPlane() const {
    std::vector<Point3> centres;
    for (int image = 1; image <= doc_.GetImageCount(); ++image) {
      const CameraRecord& camera = doc_.cameras[static_cast<std::size_t>(image - 1)];
      if (camera.IsSolved()) centres.push_back(Centre(camera));
    }
    std::vector<Point3> targets = centres;
    for (int point = 1; point <= doc_.GetHighestPointNumber(); ++point) {
      if (!doc_.IsWorldPointSet(point)) continue;
      Point3 x;
      doc_.GetWorldPoint(point, x.x, x.y, x.z);
      targets.push_back(x);
    }
    double farthest = 0.0;
    for (const Point3& a : centres)
      for (const Point3& b : targets)
        farthest = std::max(farthest, std::hypot(b.x - a.x, b.y - a.y, b.z - a.z));
    const double metresPerUnit = std::fabs(doc_.ScaleFactor()) / 1000.0;
    const double zfar = (farthest > 0.0 ? 2.0 * farthest : 0.01) * metresPerUnit;
    return zfar > 0.0 && std::isfinite(zfar) ? zfar : std::numeric_limits<float>::max();
  }

  // [x, y, z, w] of a proper rotation matrix.
  static std::optional<std::array<double, 4>> Quaternion(const double m[3][3]) {
    const auto [w, x, y, z] = ShepperdQuaternion(m);
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(n > 0.0) || !std::isfinite(n)) return std::nullopt;
    return std::array<double, 4>{x / n, y / n, z / n, w / n};
  }

  std::string Container() {
    std::string text = gltf_.dump();
    text.append((4 - text.size() % 4) % 4, ' ');
    const std::string& bin = builder_.bytes();
    std::uint64_t total = kGlbHeaderSize + kChunkHeaderSize + text.size();
    if (!bin.empty()) total += kChunkHeaderSize + bin.size();
    // The header's lengths are 32 bits: a larger model cannot be held, like memory that cannot
    // be had.
    if (total > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    std::string glb;
    glb.reserve(static_cast<std::size_t>(total));
    AppendU32(glb, kGlbMagic);
    AppendU32(glb, kGlbVersion);
    AppendU32(glb, static_cast<std::uint32_t>(total));
    AppendU32(glb, static_cast<std::uint32_t>(text.size()));
    AppendU32(glb, kJsonChunk);
    glb.append(text);
    if (!bin.empty()) {
      AppendU32(glb, static_cast<std::uint32_t>(bin.size()));
      AppendU32(glb, kBinChunk);
      glb.append(bin);
    }
    return glb;
  }

  const CKorvanelDoc& doc_;
  const ExportFrame frame_;
  Point3 offset_{};  // glTF metres, the model node's translation
  RasterImage& texture_;
  Json gltf_ = Json::object();
  GltfBuilder builder_;
  std::vector<std::uint8_t> jpeg_;
};

ExportStatus WriteGltf(const CKorvanelDoc& doc, const std::string& path) {
  bool committed = false;
  {
    WaitCursor wait(doc.services().wait);
    // One raster for every face, made before the file is opened: a size the settings cannot
    // give fails here like memory exhaustion and no file is created.
    RasterImage texture = CreateTextureRaster(TextureSize(doc.settings));
    // The whole file is built first: its JSON chunk, which comes first, gives every length.
    const std::string glb = GltfWriter(doc, texture).Build();
    ReplacingFile out(path);
    if (out.Open()) {
      out.Put(glb);
      committed = out.Commit();
    }
  }
  if (committed) SayExported(doc, path, {});
  return ReportExport(doc.prompts(), committed, {});
}

}  // namespace

ExportStatus ExportGltf(const CKorvanelDoc& doc) {
  return ExportModelThroughDialog(
      doc, kContent, "Export glTF", "glTF Files", ".glb",
      [&](const std::string& path) { return ExportGltfToPath(doc, path); });
}

ExportStatus ExportGltfToPath(const CKorvanelDoc& doc, const std::string& path) {
  return GuardedExport(doc, kContent, [&] { return WriteGltf(doc, path); });
}

}  // namespace korvanel

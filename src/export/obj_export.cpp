#include "export/obj_export.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_frame.h"
#include "export/texture_extraction.h"
#include "framework/path_parts.h"
#include "framework/prompts.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr ExportContent kContent = FaceExportMissing;

constexpr const char* kComment = "# File exported from Korvanel modeling software\r\n";

// A polygon that becomes a face, with what its texture and texture coordinates are made from.
struct Face {
  int polygon = 0;
  PolygonSource source;
  PlaneFrame frame;
  std::array<int, 4> points{};
  int cornerCount = 4;  // 3 for a triangle, whose stored fourth corner repeats the third
};

// What the file holds, decided before anything is written because the shared vertices come
// first and number only the points the lines and faces use.
struct Mesh {
  std::vector<std::pair<int, int>> lines;
  std::vector<Face> faces;
  std::vector<long long> vertexOf;  // per point number; 0 for a point without a vertex
  long long vertexCount = 0;
};

Mesh CollectMesh(const CKorvanelDoc& doc) {
  Mesh mesh;
  mesh.vertexOf.assign(MAX_POINT_NUMBER + 1, 0);
  std::vector<bool> used(MAX_POINT_NUMBER + 1, false);
  if (doc.settings.vrmlExportLines) {
    // A solved point beyond the highest point number (a damaged file) ends no line, as in the
    // VRML export.
    const int highest = doc.GetHighestPointNumber();
    auto solved = [&](int point) {
      return point >= 1 && point <= highest && doc.IsWorldPointSet(point);
    };
    for (int n = 1; n <= doc.GetLineCount(); ++n) {
      int a = 0, b = 0;
      doc.GetLine(n, a, b);
      if (!solved(a) || !solved(b)) continue;
      mesh.lines.emplace_back(a, b);
      used[a] = used[b] = true;
    }
  }
  if (doc.settings.vrmlExportPolygons) {
    for (int n = 1; n <= doc.GetPolygonCount(); ++n) {
      const std::optional<TexturedFace> textured = TexturedFaceOf(doc, n);
      if (!textured) continue;
      Face face;
      face.polygon = n;
      face.source = textured->source;
      face.frame = textured->frame;
      int owner = 0;
      doc.GetPolygon(n, owner, face.points);
      // A complete polygon has every corner in 1 .. MAX_POINT_NUMBER.
      for (int point : face.points) used[point] = true;
      if (face.points[3] == face.points[2]) face.cornerCount = 3;
      mesh.faces.push_back(face);
    }
  }
  for (int point = 1; point <= MAX_POINT_NUMBER; ++point) {
    if (used[point]) mesh.vertexOf[point] = ++mesh.vertexCount;
  }
  return mesh;
}

void WriteVertices(const CKorvanelDoc& doc, const Mesh& mesh, ReplacingFile& out) {
  if (mesh.vertexCount == 0) return;
  const ExportFrame frame = ExportFrame::Model(doc);
  out.Put("\r\n");
  for (int point = 1; point <= MAX_POINT_NUMBER; ++point) {
    if (mesh.vertexOf[point] == 0) continue;
    Point3 solver;
    doc.GetWorldPoint(point, solver.x, solver.y, solver.z);
    const Point3 p = frame(solver);
    out.Put("v ");
    out.PutFixed(p.x);
    out.Put(" ");
    out.PutFixed(p.y);
    out.Put(" ");
    out.PutFixed(p.z);
    out.Put("\r\n");
  }
}

void WriteLines(const Mesh& mesh, ReplacingFile& out) {
  out.Put("\r\ng lines\r\n");
  for (const auto& [a, b] : mesh.lines) {
    out.Put("l ");
    out.PutInt(mesh.vertexOf[a]);
    out.Put(" ");
    out.PutInt(mesh.vertexOf[b]);
    out.Put("\r\n");
  }
}

struct FaceWriter {
  const CKorvanelDoc& doc;
  const Mesh& mesh;
  const std::string& objPath;
  ReplacingFile& obj;
  ReplacingFile& mtl;
  RasterImage& texture;
  TextureFiles& textures;
  long long textureCoordinatesBefore = 0;  // vt lines written so far

  // The face, its material and its texture.
  void Write(const Face& face) {
    const bool withTexture = doc.settings.vrmlExportTexture != 0;
    // Polygon n is visited with counter n - 1, as in the VRML export.
    const int counter = face.polygon - 1;

    mtl.Put("\r\nnewmtl polygon");
    mtl.PutInt(face.polygon);
    mtl.Put("\r\nKa 1 1 1\r\nKd 1 1 1\r\nillum 1\r\n");
    if (withTexture) {
      mtl.Put("map_Kd ");
      mtl.Put(NumberedTextureName(objPath, counter));
      mtl.Put("\r\n");
    }

    obj.Put("\r\ng polygon");
    obj.PutInt(face.polygon);
    obj.Put("\r\nusemtl polygon");
    obj.PutInt(face.polygon);
    obj.Put("\r\n");
    for (int k = 0; k < face.cornerCount; ++k) {
      const TexturePosition st = TextureCoordinate(face.frame, face.source.corners[k]);
      obj.Put("vt ");
      obj.PutFixed(st.s);
      obj.Put(" ");
      obj.PutFixed(st.t);
      obj.Put("\r\n");
    }
    obj.Put("f");
    for (int k = 0; k < face.cornerCount; ++k) {
      obj.Put(" ");
      obj.PutInt(mesh.vertexOf[face.points[k]]);
      obj.Put("/");
      obj.PutInt(textureCoordinatesBefore + k + 1);
    }
    obj.Put("\r\n");
    textureCoordinatesBefore += face.cornerCount;

    if (withTexture && !textures.Doomed()) {
      ExtractPlanarTexture(texture, face.frame, *face.source.photo, *face.source.camera);
      textures.Write(texture, NumberedTexturePath(objPath, counter), kTextureJpegQuality);
    }
  }
};

// The mesh and its library, and the textures beside them, as one group of files: the mesh opened
// first, so that it replaces its target last, after everything it names.
bool WriteMeshAndLibrary(const CKorvanelDoc& doc, const std::string& path, RasterImage& texture,
                         ReplacingFileGroup& files, TextureFiles& textures, int& faceCount) {
  const std::string mtlPath = MaterialLibraryPath(path);
  ReplacingFile* obj = files.Open(path);
  ReplacingFile* mtl = obj != nullptr ? files.Open(mtlPath) : nullptr;
  if (mtl == nullptr) return false;
  obj->Put(kComment);
  obj->Put("mtllib ");
  obj->Put(FileNameOf(mtlPath));
  obj->Put("\r\n");
  mtl->Put(kComment);

  const Mesh mesh = CollectMesh(doc);
  faceCount = static_cast<int>(mesh.faces.size());
  WriteVertices(doc, mesh, *obj);
  if (doc.settings.vrmlExportLines) WriteLines(mesh, *obj);
  FaceWriter faces{doc, mesh, path, *obj, *mtl, texture, textures};
  for (const Face& face : mesh.faces) faces.Write(face);
  return files.Commit();
}

ExportStatus WriteObj(const CKorvanelDoc& doc, const std::string& path) {
  ReplacingFileGroup files;
  TextureFiles textures(files);
  bool committed = false;
  {
    WaitCursor wait(doc.services().wait);
    // One raster for every face, made before any file is opened: a size the settings cannot
    // give fails here like memory exhaustion and no file is created.
    RasterImage texture = CreateTextureRaster(TextureSize(doc.settings));
    int faces = 0;
    committed = WriteMeshAndLibrary(doc, path, texture, files, textures, faces);
    if (committed) SayExported(doc, path, {{faces, "polygon"}, {textures.written(), "texture"}});
  }
  return ReportExport(doc.prompts(), committed, textures.failures());
}

}  // namespace

std::string MaterialLibraryPath(const std::string& objPath) {
  std::string mtlPath = std::string(FolderOf(objPath)).append(StemOf(objPath)).append(".mtl");
  if (mtlPath == objPath) mtlPath += ".mtl";
  return mtlPath;
}

ExportStatus ExportObj(const CKorvanelDoc& doc) {
  return ExportModelThroughDialog(
      doc, kContent, "Export OBJ", "OBJ Files", ".obj",
      [&](const std::string& path) { return ExportObjToPath(doc, path); });
}

ExportStatus ExportObjToPath(const CKorvanelDoc& doc, const std::string& path) {
  return GuardedExport(doc, kContent, [&] { return WriteObj(doc, path); });
}

}  // namespace korvanel

#include "export/obj_export.h"

#include <string_view>
#include <vector>

#include "export/texture_extraction.h"
#include "framework/prompts.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr const char* kComment = "# File exported from Korvanel modeling software\r\n";

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void PutVertex(ReplacingFile& out, const Point3& p) {
  out.Put("v ");
  out.PutFixed(p.x);
  out.Put(" ");
  out.PutFixed(p.y);
  out.Put(" ");
  out.PutFixed(-p.z);
  out.Put("\r\n");
}

// Every solved point as a vertex, then the lines between solved points; returns the number of
// vertices written.
long long WriteLines(const CKorvanelDoc& doc, ReplacingFile& out) {
  out.Put("\r\ng lines\r\n");
  const int highest = doc.GetHighestPointNumber();
  std::vector<long long> index(static_cast<std::size_t>(highest) + 1, 0);
  long long next = 0;
  for (int point = 1; point <= highest; ++point) {
    if (!doc.IsWorldPointSet(point)) continue;
    index[point] = ++next;
    Point3 p;
    doc.GetWorldPoint(point, p.x, p.y, p.z);
    PutVertex(out, p);
  }
  // A solved point beyond the highest point number (a damaged file) has no vertex.
  auto indexOf = [&](int point) { return point >= 1 && point <= highest ? index[point] : 0; };
  for (int n = 1; n <= doc.GetLineCount(); ++n) {
    int a = 0, b = 0;
    doc.GetLine(n, a, b);
    if (indexOf(a) == 0 || indexOf(b) == 0) continue;
    out.Put("l ");
    out.PutInt(indexOf(a));
    out.Put(" ");
    out.PutInt(indexOf(b));
    out.Put("\r\n");
  }
  return next;
}

struct FaceWriter {
  const CKorvanelDoc& doc;
  const std::string& objPath;
  ReplacingFile& obj;
  ReplacingFile& mtl;
  RasterImage& texture;
  TextureFiles& textures;
  long long verticesBefore = 0;  // v lines written so far
  long long facesWritten = 0;

  // The face of one polygon, its material and its texture; nothing when the polygon is skipped.
  void Write(int polygon, int counter) {
    const PolygonSource source = SourceOfPolygon(doc, polygon);
    if (!source.complete || !source.usable || !SpansArea(source.corners)) return;
    const PlaneFrame frame = ComputePlaneFrame(source.corners, FitPlane(source.corners));
    if (!FrameIsUsable(frame, source.corners)) return;
    const bool withTexture = doc.settings.vrmlExportTexture != 0;

    mtl.Put("\r\nnewmtl polygon");
    mtl.PutInt(polygon);
    mtl.Put("\r\nKa 1 1 1\r\nKd 1 1 1\r\nillum 1\r\n");
    if (withTexture) {
      mtl.Put("map_Kd ");
      mtl.Put(NumberedTextureName(objPath, counter));
      mtl.Put("\r\n");
    }

    obj.Put("\r\ng polygon");
    obj.PutInt(polygon);
    obj.Put("\r\nusemtl polygon");
    obj.PutInt(polygon);
    obj.Put("\r\n");
    for (const Point3& corner : source.corners) PutVertex(obj, corner);
    for (const Point3& corner : source.corners) {
      const TexturePosition st = TextureCoordinate(frame, corner);
      obj.Put("vt ");
      obj.PutFixed(st.s);
      obj.Put(" ");
      obj.PutFixed(st.t);
      obj.Put("\r\n");
    }
    obj.Put("f");
    for (int k = 1; k <= 4; ++k) {
      obj.Put(" ");
      obj.PutInt(verticesBefore + k);
      obj.Put("/");
      obj.PutInt(4 * facesWritten + k);
    }
    obj.Put("\r\n");
    verticesBefore += 4;
    ++facesWritten;

    if (withTexture) {
      ExtractPlanarTexture(texture, frame, *source.photo, *source.camera);
      const std::string path = NumberedTexturePath(objPath, counter);
      textures.Write(texture, path, kTextureJpegQuality);
    }
  }
};

// The mesh and its library, and the textures beside them; false when either file could not be
// completed.
bool WriteMeshAndLibrary(const CKorvanelDoc& doc, const std::string& path, RasterImage& texture,
                         TextureFiles& textures) {
  const std::string mtlPath = MaterialLibraryPath(path);
  ReplacingFile obj(path);
  ReplacingFile mtl(mtlPath);
  if (!obj.Open() || !mtl.Open()) return false;
  obj.Put(kComment);
  obj.Put("mtllib ");
  obj.Put(FileNameOf(mtlPath));
  obj.Put("\r\n");
  mtl.Put(kComment);

  FaceWriter faces{doc, path, obj, mtl, texture, textures};
  if (doc.settings.vrmlExportLines) faces.verticesBefore = WriteLines(doc, obj);
  if (doc.settings.vrmlExportPolygons) {
    for (int n = 1; n <= doc.GetPolygonCount(); ++n) faces.Write(n, n - 1);
  }

  // The library first, so that a mesh never replaces its target before everything it names is
  // in place. A mesh that fails after that leaves the previous mesh beside a complete new
  // library, which matches the textures already rewritten.
  return mtl.Commit() && obj.Commit();
}

ExportStatus WriteObj(const CKorvanelDoc& doc, const std::string& path) {
  TextureFiles textures;
  bool committed = false;
  {
    WaitCursor wait(doc.services().wait);
    // One raster for every face, made before any file is opened: a size the settings cannot
    // give fails here like memory exhaustion and no file is created.
    RasterImage texture = CreateTextureRaster(TextureSize(doc.settings));
    committed = WriteMeshAndLibrary(doc, path, texture, textures);
    if (!committed) textures.RemoveCreated();
  }
  return ReportExport(doc.prompts(), committed, textures.failures());
}

}  // namespace

std::string MaterialLibraryPath(const std::string& objPath) {
  const std::string_view name = FileNameOf(objPath);
  const std::size_t dot = name.find_last_of('.');
  const std::size_t stem =
      objPath.size() - name.size() + (dot == std::string_view::npos ? name.size() : dot);
  std::string mtlPath = objPath.substr(0, stem) + ".mtl";
  if (mtlPath == objPath) mtlPath += ".mtl";
  return mtlPath;
}

ExportStatus ExportObj(const CKorvanelDoc& doc) {
  if (const auto refused = RefuseWithoutModel(doc)) return *refused;
  return ExportThroughDialog(doc.prompts(), "Export OBJ", "OBJ Files", ".obj",
                             [&](const std::string& path) { return ExportObjToPath(doc, path); });
}

ExportStatus ExportObjToPath(const CKorvanelDoc& doc, const std::string& path) {
  if (const auto refused = RefuseWithoutModel(doc)) return *refused;
  return GuardedExport(doc.prompts(), [&] { return WriteObj(doc, path); });
}

}  // namespace korvanel

/*
 * Writes the solved model as VRML text, with a JPEG for each face when textures are on. Both entry
 * points end in WriteVrml, which makes the file group and the raster, lets WriteWorld send lines
 * and faces through them, and then commits. World and textures share the group, so the old files
 * stay until Commit. The single raster is refilled for each textured face, and once the group has
 * failed no more textures are extracted.
 */
#include "export/vrml_export.h"

#include <array>
#include <optional>
#include <vector>

#include "export/export_frame.h"
#include "export/texture_extraction.h"
#include "framework/prompts.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr ExportContent kContent = FaceExportMissing;

void PutPoint(ReplacingFile& out, const ExportFrame& frame, const Point3& solver) {
  // Takes solver coordinates and does the conversion itself, so callers must not pass a point
  // already converted.
  const Point3 p = frame(solver);
  out.PutFixed(p.x);
  out.Put(" ");
  out.PutFixed(p.y);
  out.Put(" ");
  out.PutFixed(p.z);
}

// A VRML string holds '"' and '\' only escaped; file names may contain both.
std::string QuotedUrl(const std::string& name) {
  std::string text = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

void WriteLineSet(const CKorvanelDoc& doc, const ExportFrame& frame, ReplacingFile& out) {
  out.Put("\r\n\r\nShape {\r\ngeometry IndexedLineSet {\r\ncoord Coordinate {\r\n point [");
  const int highest = doc.GetHighestPointNumber();
  // Slot 0 stays unused because points count from 1; -1 marks a point that was not written.
  std::vector<int> index(static_cast<std::size_t>(highest) + 1, -1);
  int next = 0;
  for (int point = 1; point <= highest; ++point) {
    if (!doc.IsWorldPointSet(point)) continue;
    if (next > 0) out.Put(",\r\n");
    // With points 1, 3 and 4 solved the indices are 0, 1 and 2, so a line from 3 to 4 is written
    // as 1,2,-1. The comma test above relies on next not having moved yet.
    index[point] = next++;
    Point3 p;
    doc.GetWorldPoint(point, p.x, p.y, p.z);
    PutPoint(out, frame, p);
  }
  out.Put("\r\n]\r\n}\r\ncoordIndex [");
  auto indexOf = [&](int point) { return point >= 1 && point <= highest ? index[point] : -1; };
  bool first = true;
  for (int n = 1; n <= doc.GetLineCount(); ++n) {
    int a = 0, b = 0;
    doc.GetLine(n, a, b);
    // A solved point beyond the highest point number (a damaged file) has no index.
    if (indexOf(a) < 0 || indexOf(b) < 0) continue;
    // Tracked by lines written, not by n, since skipped lines must not leave a stray comma.
    if (!first) out.Put(",\r\n");
    first = false;
    out.PutInt(indexOf(a));
    out.Put(",");
    out.PutInt(indexOf(b));
    out.Put(",-1");
  }
  out.Put("]\r\n}\r\n}\r\n");
}

// Writes the face of one polygon and its texture; false when the polygon is skipped.
bool WriteFace(const CKorvanelDoc& doc, const ExportFrame& written, int polygon,
               const std::string& vrmlPath, int counter, RasterImage& texture, ReplacingFile& out,
               TextureFiles& textures) {
  // Decided before any output, so a skipped polygon leaves no half-open Shape in the world.
  const std::optional<TexturedFace> face = TexturedFaceOf(doc, polygon);
  if (!face) return false;
  const PolygonSource& source = face->source;
  const PlaneFrame& frame = face->frame;
  const bool withTexture = doc.settings.vrmlExportTexture != 0;

  out.Put(
      "\r\n\r\nShape {\r\nappearance Appearance {\r\n material Material { ambientIntensity 1}\r\n");
  if (withTexture) {
    out.Put("texture ImageTexture { url ");
    // Only the file name, as the JPEG lies beside the world. It must be built from the same path
    // and counter as the path given to Write below, or the link breaks.
    out.Put(QuotedUrl(NumberedTextureName(vrmlPath, counter)));
    out.Put(" }");
  }
  // With solid FALSE a viewer draws both sides of the face, whichever way its corners run.
  out.Put(
      "\r\n}\r\ngeometry IndexedFaceSet {\r\nccw FALSE\r\nsolid FALSE\r\ncoord Coordinate {\r\n "
      "point [");
  for (int k = 0; k < 4; ++k) {
    if (k > 0) out.Put(",\r\n");
    PutPoint(out, written, source.corners[k]);
  }
  if (withTexture && !textures.Doomed()) {
    ExtractPlanarTexture(texture, frame, *source.photo, *source.camera);
    // The result is not needed here: textures keeps the list of files it could not open, and
    // WriteVrml reports it.
    textures.Write(texture, NumberedTexturePath(vrmlPath, counter), kTextureJpegQuality);
  }
  // No texCoordIndex follows, so VRML applies these indices to the texture coordinates too; both
  // lists must keep the same corner order.
  out.Put("\r\n]\r\n}\r\ncoordIndex [0,\r\n1,\r\n2,\r\n3\r\n,-1]\r\n");
  out.Put("texCoord TextureCoordinate {\r\npoint [");
  for (int k = 0; k < 4; ++k) {
    if (k > 0) out.Put(",");
    // Uses the solver's corner, not the exported one, because the plane frame was computed from
    // solver coordinates.
    const TexturePosition st = TextureCoordinate(frame, source.corners[k]);
    out.PutFixed(st.s);
    out.Put(" ");
    out.PutFixed(st.t);
  }
  out.Put("]\r\n}\r\n}\r\n}\r\n");
  return true;
}

// The file's text, and the textures beside it.
void WriteWorld(const CKorvanelDoc& doc, const std::string& path, RasterImage& texture,
                ReplacingFile& out, TextureFiles& textures, int& faces) {
  out.Put("#VRML V2.0 utf8\r\n\r\n#File exported from Korvanel modeling software\r\n\r\n");
  out.Put("DirectionalLight {\r\nambientIntensity 1\r\n}\r\n\r\n");
  out.Put("NavigationInfo {\r\nheadlight FALSE\r\n}\r\n\r\n");
  const ExportFrame frame(doc);
  if (doc.settings.exportModelFrame != 0) {
    // Photograph 1's place and viewing direction, in the model frame.
    const std::array<double, 4> turn = frame.AxisAngle();
    out.Put("Viewpoint {\r\nposition ");
    PutPoint(out, frame, Point3{0.0, 0.0, 0.0});
    out.Put("\r\norientation ");
    for (int k = 0; k < 4; ++k) {
      if (k > 0) out.Put(" ");
      out.PutFixed(turn[static_cast<std::size_t>(k)]);
    }
    out.Put("\r\nfieldOfView 0.60\r\ndescription \"start\"\r\n}\r\n");
  } else {
    // No orientation is needed: VRML's default view looks along negative Z, which agrees with
    // coordinates written as X, Y, -Z.
    out.Put("Viewpoint {\r\nposition 0 0 0\r\nfieldOfView 0.60\r\ndescription \"start\"\r\n}\r\n");
  }
  if (doc.settings.vrmlExportLines) WriteLineSet(doc, frame, out);
  if (doc.settings.vrmlExportPolygons) {
    for (int n = 1; n <= doc.GetPolygonCount(); ++n) {
      faces += WriteFace(doc, frame, n, path, n - 1, texture, out, textures) ? 1 : 0;
    }
  }
}

ExportStatus WriteVrml(const CKorvanelDoc& doc, const std::string& path) {
  ReplacingFileGroup files;
  TextureFiles textures(files);
  // Declared outside the block because the report needs it after the wait cursor and the raster
  // are gone. It stays false if the world cannot be opened.
  bool committed = false;
  {
    WaitCursor wait(doc.services().wait);
    // One raster for every face, made before the file is opened: a size the settings cannot
    // give fails here like memory exhaustion and no file is created.
    RasterImage texture = CreateTextureRaster(TextureSize(doc.settings));
    int faces = 0;
    // The world first, so that it is renamed last, after every texture it names.
    if (ReplacingFile* out = files.Open(path)) {
      WriteWorld(doc, path, texture, *out, textures, faces);
      committed = files.Commit();
    }
    // Announced only after the commit, since until then none of the counted files has replaced
    // anything.
    if (committed) SayExported(doc, path, {{faces, "polygon"}, {textures.written(), "texture"}});
  }
  return ReportExport(doc.prompts(), committed, textures.failures());
}

}  // namespace

ExportStatus ExportVrml(const CKorvanelDoc& doc) {
  return ExportModelThroughDialog(
      doc, kContent, "Export VRML", "VRML Files", ".wrl",
      [&](const std::string& path) { return ExportVrmlToPath(doc, path); });
}

ExportStatus ExportVrmlToPath(const CKorvanelDoc& doc, const std::string& path) {
  // WriteVrml catches nothing itself, so the std::bad_alloc of an impossible texture size leaves
  // it through this guard.
  return GuardedExport(doc, kContent, [&] { return WriteVrml(doc, path); });
}

}  // namespace korvanel

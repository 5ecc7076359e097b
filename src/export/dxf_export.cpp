/*
 * Writes the document's solved lines and polygons as DXF text. Both entry points first ask Missing
 * whether an enabled kind has anything to write. WriteDxf then picks its entities with the same
 * tests, LineIsWritten and FaceIsWritten, so an export that passes the check has something to put
 * in the file. The text goes through a ReplacingFile, and the entity counts reach the status bar
 * only after Commit succeeds.
 */
#include "export/dxf_export.h"

#include <array>

#include "export/export_frame.h"
#include "export/plane_frame.h"
#include "framework/prompts.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// The coordinates start as NOT_SET, so p has defined values whatever GetWorldPoint stores;
// FaceIsWritten asks for unsolved points as well.
Point3 WorldPoint(const CKorvanelDoc& doc, int point) {
  Point3 p{NOT_SET, NOT_SET, NOT_SET};
  doc.GetWorldPoint(point, p.x, p.y, p.z);
  return p;
}

// "1x\n%f\n2x\n%f\n3x\n%f\n" with x the corner's digit, in the export's frame.
void PutCorner(ReplacingFile& out, const ExportFrame& frame, char digit, const Point3& solver) {
  const Point3 p = frame(solver);
  const double values[3] = {p.x, p.y, p.z};
  for (int axis = 0; axis < 3; ++axis) {
    // The first digit is the axis and the second the corner: axis 1 of corner '3' gives group 23.
    const char group[5] = {static_cast<char>('1' + axis), digit, '\r', '\n', '\0'};
    out.Put(group);
    out.PutFixed(values[axis]);
    out.Put("\r\n");
  }
}

// Line n as a LINE: both ends solved.
bool LineIsWritten(const CKorvanelDoc& doc, int n, int& a, int& b) {
  doc.GetLine(n, a, b);
  return doc.IsWorldPointSet(a) && doc.IsWorldPointSet(b);
}

// Polygon n as a 3DFACE: every corner solved, spanning an area. Its owner plays no part.
bool FaceIsWritten(const CKorvanelDoc& doc, int n, std::array<Point3, 4>& corners) {
  int owner = 0;
  std::array<int, 4> numbers{};
  doc.GetPolygon(n, owner, numbers);
  bool solved = true;
  for (int k = 0; k < 4; ++k) {
    solved = solved && doc.IsWorldPointSet(numbers[k]);
    corners[k] = WorldPoint(doc, numbers[k]);
  }
  // Testing solved first keeps unsolved corners away from SpansArea; the caller's array has been
  // overwritten even when the result is false.
  return solved && SpansArea(corners);
}

const char* Missing(const CKorvanelDoc& doc) {
  int a = 0, b = 0;
  bool hasLine = false;
  for (int n = 1; n <= doc.GetLineCount() && !hasLine; ++n) hasLine = LineIsWritten(doc, n, a, b);
  std::array<Point3, 4> corners;
  bool hasFace = false;
  for (int n = 1; n <= doc.GetPolygonCount() && !hasFace; ++n)
    hasFace = FaceIsWritten(doc, n, corners);
  // The options go along with the findings, so a solved line does not count while lines are
  // switched off.
  return NoLinesOrPolygons(doc.settings.dxfExportLines != 0, hasLine,
                           doc.settings.dxfExportPolygons != 0, hasFace);
}

constexpr ExportContent kContent = Missing;

// Returns the lines and faces written.
std::pair<int, int> WriteDxf(const CKorvanelDoc& doc, ReplacingFile& out) {
  int lines = 0, faces = 0;
  out.Put("0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n999\r\nCreated using Korvanel\r\n");
  if (!doc.control.coordinateSystem.empty())
    out.Put("999\r\nCoordinate system: " + doc.control.coordinateSystem + "\r\n");
  out.Put("0\r\nSECTION\r\n2\r\nENTITIES\r\n");
  // This constructor follows exportModelFrame and the control frame, so coordinates come out
  // either as X, Y, -Z in solver units or as model millimetres.
  const ExportFrame frame(doc);
  if (doc.settings.dxfExportLines) {
    for (int n = 1; n <= doc.GetLineCount(); ++n) {
      int a = 0, b = 0;
      if (!LineIsWritten(doc, n, a, b)) continue;
      out.Put("0\r\nLINE\r\n8\r\nLines\r\n");
      PutCorner(out, frame, '0', WorldPoint(doc, a));
      PutCorner(out, frame, '1', WorldPoint(doc, b));
      ++lines;
    }
  }
  if (doc.settings.dxfExportPolygons) {
    for (int n = 1; n <= doc.GetPolygonCount(); ++n) {
      std::array<Point3, 4> corners;
      if (!FaceIsWritten(doc, n, corners)) continue;
      out.Put("0\r\n3DFACE\r\n8\r\nFaces\r\n");
      for (int k = 0; k < 4; ++k) PutCorner(out, frame, static_cast<char>('0' + k), corners[k]);
      ++faces;
    }
  }
  out.Put("0\r\nENDSEC\r\n0\r\nEOF\r\n");
  return {lines, faces};
}

}  // namespace

ExportStatus ExportDxf(const CKorvanelDoc& doc) {
  return ExportModelThroughDialog(
      doc, kContent, "Export DXF", "DXF Files", ".dxf",
      [&](const std::string& path) { return ExportDxfToPath(doc, path); });
}

ExportStatus ExportDxfToPath(const CKorvanelDoc& doc, const std::string& path) {
  return GuardedExport(doc, kContent, [&] {
    bool committed = false;
    {
      // The enclosing block ends the wait cursor and the ReplacingFile before ReportExport can
      // show a message.
      WaitCursor wait(doc.services().wait);
      ReplacingFile out(path);
      if (out.Open()) {
        const auto [lines, faces] = WriteDxf(doc, out);
        committed = out.Commit();
        if (committed) SayExported(doc, path, {{lines, "line"}, {faces, "polygon"}});
      }
    }
    return ReportExport(doc.prompts(), committed, {});
  });
}

}  // namespace korvanel

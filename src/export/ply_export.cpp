/*
 * Writes the document's set world points as fixed-size binary records behind a text header. The
 * dialog entry point only obtains a path and hands it to the path version, which runs WritePly
 * under GuardedExport and then reports the outcome. A PLY reader finds each value by its offset
 * alone, so the header's count and property list must match the bytes appended per point. Change
 * either side only together with the other.
 */
#include "export/ply_export.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "export/export_frame.h"
#include "export/point_colour.h"
#include "framework/wait_cursor.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr ExportContent kContent = PointExportMissing;

constexpr std::string_view kHeaderStart =
    "ply\n"
    "format binary_little_endian 1.0\n"
    "comment File exported from Korvanel modeling software\n"
    "comment model frame, millimetres; sigma NaN where unknown\n";
constexpr std::string_view kVertexCount = "element vertex ";
// Surveyed coordinates (hundreds of kilometres in millimetres) need doubles: a float keeps
// about 7 digits, half a metre of a UTM northing.
constexpr std::string_view kFloatPositions =
    "\n"
    "property float x\n"
    "property float y\n"
    "property float z\n";
constexpr std::string_view kDoublePositions =
    "\n"
    "property double x\n"
    "property double y\n"
    "property double z\n";
constexpr std::string_view kHeaderEnd =
    "property uchar red\n"
    "property uchar green\n"
    "property uchar blue\n"
    "property float scalar_sigma_x\n"
    "property float scalar_sigma_y\n"
    "property float scalar_sigma_z\n"
    "end_header\n";

// Shifting the bits out puts the lowest byte first whatever the host's own byte order, as the
// header's format line promises: 1.0 gives six zero bytes, then F0 and 3F.
void AppendDouble(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
}

void AppendFloat(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
}

// A precision in mm; NaN for none.
double Sigma(double sigma, double scale) {
  // The test for NOT_SET comes before the scaling, because the product would no longer compare
  // equal to it.
  if (sigma == NOT_SET || !std::isfinite(sigma)) return std::numeric_limits<double>::quiet_NaN();
  return sigma * scale;
}

bool WritePly(const CKorvanelDoc& doc, const std::string& path) {
  ReplacingFile out(path);
  if (!out.Open()) return false;
  const int highest = doc.GetHighestPointNumber();
  long long count = 0;
  // The count stands in the header, ahead of the data, so it takes a pass of its own; its
  // condition must stay the same as that of the writing loop.
  for (int point = 1; point <= highest; ++point) count += doc.IsWorldPointSet(point) ? 1 : 0;
  out.Put(kHeaderStart);
  if (!doc.control.coordinateSystem.empty())
    out.Put("comment coordinate system: " + doc.control.coordinateSystem + "\n");
  out.Put(kVertexCount);
  out.PutInt(count);
  // One flag picks both the declared type and the bytes per coordinate. A record takes 24 + 3 + 12
  // = 39 bytes with doubles and 12 + 3 + 12 = 27 with floats.
  const bool doubles = InControlFrame(doc);
  out.Put(doubles ? kDoublePositions : kFloatPositions);
  out.Put(kHeaderEnd);

  const ExportFrame frame = ExportFrame::Model(doc);
  const double scale = doc.ScaleFactor();
  std::string record;
  for (int point = 1; point <= highest; ++point) {
    if (!doc.IsWorldPointSet(point)) continue;
    Point3 solver;
    double sigmaX, sigmaY, sigmaZ;
    doc.GetWorldPointWithSigmas(point, solver.x, solver.y, solver.z, sigmaX, sigmaY, sigmaZ);
    const Point3 p = frame(solver);
    record.clear();
    for (double v : {p.x, p.y, p.z}) doubles ? AppendDouble(record, v) : AppendFloat(record, v);
    for (std::uint8_t channel : PointColour(doc, point))
      record.push_back(static_cast<char>(channel));
    // The precisions stay floats even when the positions are doubles, since kHeaderEnd serves both
    // layouts.
    AppendFloat(record, Sigma(sigmaX, scale));
    AppendFloat(record, Sigma(sigmaY, scale));
    AppendFloat(record, Sigma(sigmaZ, scale));
    out.Put(record);
  }
  return out.Commit();
}

}  // namespace

ExportStatus ExportPointCloud(const CKorvanelDoc& doc) {
  return ExportModelThroughDialog(
      doc, kContent, "Export Point Cloud", "PLY Files", ".ply",
      [&](const std::string& path) { return ExportPointCloudToPath(doc, path); });
}

ExportStatus ExportPointCloudToPath(const CKorvanelDoc& doc, const std::string& path) {
  return GuardedExport(doc, kContent, [&] {
    bool committed = false;
    {
      // The inner block ends the wait cursor's life before any message is shown.
      WaitCursor wait(doc.services().wait);
      committed = WritePly(doc, path);
    }
    if (committed) {
      // WritePly returns only success or failure, so the number for the message is counted again.
      int points = 0;
      for (int point = 1; point <= doc.GetHighestPointNumber(); ++point)
        points += doc.IsWorldPointSet(point) ? 1 : 0;
      SayExported(doc, path, {{points, "point"}});
    }
    return ReportExport(doc.prompts(), committed, {});
  });
}

}  // namespace korvanel

/*
 * Builds the ground control list in memory and then writes it to a path. GcpListText pairs each
 * usable control point with its marks on the photographs, and ExportGcpListToPath shows its reason
 * when there is nothing to list. The file is opened only once the text is complete, so a refusal
 * leaves the path alone.
 */
#include "export/gcp_list_export.h"

#include "export/export_file.h"
#include "framework/path_parts.h"
#include "framework/prompts.h"
#include "framework/replacing_file.h"
#include "model/control_records.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kPixelCentre = 0.5;

}  // namespace

std::optional<std::string> GcpListText(const CKorvanelDoc& doc, std::string& why) {
  if (doc.control.coordinateSystem.empty()) {
    why =
        "The project has no coordinate system: give it with control --system, or import a "
        "gcp_list.txt.";
    return std::nullopt;
  }
  std::string out = doc.control.coordinateSystem + "\n";
  int lines = 0;
  for (const ControlPoint& p : doc.control.points) {
    if (!p.use || !p.IsFull()) continue;
    // Millimetres become metres: an x of 1500 is written as 1.5.
    const std::string geo = ExactNumberText(p.x / kMillimetresPerMetre) + " " +
                            ExactNumberText(p.y / kMillimetresPerMetre) + " " +
                            ExactNumberText(p.z / kMillimetresPerMetre) + " ";
    for (int i = 1; i <= doc.imageCount; ++i) {
      if (!doc.IsPointSet(i, p.point)) continue;
      const ImagePoint& mark = doc.marks.At(i, p.point);
      // Moves the origin to the centre of the first pixel, so a mark at 10.5 is written as 10.
      out += geo + ExactNumberText(mark.x - kPixelCentre) + " " +
             ExactNumberText(mark.y - kPixelCentre) + " " +
             std::string(SplitPath(doc.imagePaths[i - 1]).FileName()) + " " +
             std::to_string(p.point) + "\n";
      ++lines;
    }
  }
  // A header without marks counts as nothing to export, even if usable control points exist.
  if (lines == 0) {
    why = "There are no marks of control points with X, Y and Z to export.";
    return std::nullopt;
  }
  return out;
}

bool ExportGcpListToPath(const CKorvanelDoc& doc, const std::string& path) {
  std::string why;
  const std::optional<std::string> text = GcpListText(doc, why);
  if (!text) {
    doc.prompts().Message(why);
    return false;
  }
  ReplacingFile out(path);
  if (!out.Open()) {
    doc.prompts().Message(kUnableToOpenFileMessage);
    return false;
  }
  out.Put(*text);
  if (!out.Commit()) {
    doc.prompts().Message(kUnableToOpenFileMessage);
    return false;
  }
  return true;
}

}  // namespace korvanel

// korvanel-cli info: what a project holds, one item a line.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "cli/batch_session.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "framework/project_text.h"
#include "image/exif_focal.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// The project file does not keep where a focal length came from: it is named when the
// photograph's own EXIF gives the stored value (which the file keeps to 6 decimals).
const char* ExifOrigin(const CKorvanelDoc& doc, int i, int width) {
  const std::optional<ExifFocalLength> exif = ReadExifFocalLengthFile(doc.imagePaths[i - 1], width);
  // The value must lie in the accepted range and match the stored one. Rounding to 6 decimals
  // moves a value by at most 5e-7, so 1e-6 leaves room: 35.1234567 from the photograph matches a
  // stored 35.123457, while a stored 35.2 does not.
  if (!exif || exif->millimetres < CKorvanelDoc::kMinimumFocalLengthMm ||
      exif->millimetres > CKorvanelDoc::kMaximumFocalLengthMm ||
      std::abs(exif->millimetres - doc.focalLengthsMm[i - 1]) > 1e-6) {
    // The caller then prints the focal length without an origin.
    return nullptr;
  }
  return exif->source == FocalSource::kExifEquivalent ? "EXIF 35 mm equivalent"
                                                      : "EXIF focal length and sensor size";
}

}  // namespace

// Gathers the whole report in one string and writes it at the end, so a project that cannot be
// opened leaves standard output empty.
int RunInfo(const Arguments& args) {
  if (args.size() != 1) return kUsageError;
  BatchSession session;
  // The loader has shown why the project could not be opened.
  CKorvanelDoc* doc = session.projects.OpenProject(args[0], Projects::Access::kRead);
  if (!doc) return kFailure;

  std::string out;
  for (int i = 1; i <= doc->imageCount; ++i) {
    // The image may be null. Its size is then printed as 0x0 and ExifOrigin gets width 0, so the
    // photograph still has its lines.
    const RasterImage* image = doc->images[i - 1].get();
    out += "photograph ";
    AppendInt(out, i);
    out += ": " + doc->imagePaths[i - 1] + " ";
    AppendInt(out, image != nullptr ? image->width() : 0);
    out += 'x';
    AppendInt(out, image != nullptr ? image->height() : 0);
    out += "\nfocal length ";
    AppendInt(out, i);
    out += ": ";
    AppendG(out, doc->focalLengthsMm[i - 1]);
    out += " mm";
    if (const char* origin = ExifOrigin(*doc, i, image != nullptr ? image->width() : 0)) {
      out.append(" (").append(origin).append(")");
    }
    out += '\n';
  }
  int imagePoints = 0, cameras = 0, worldPoints = 0;
  for (int i = 1; i <= doc->imageCount; ++i) {
    // Counts marks, not distinct points: point 7 set on three photographs adds 3. The bool adds as
    // 0 or 1.
    for (int p = 1; p <= doc->highestPointNumber; ++p) imagePoints += doc->IsPointSet(i, p);
    cameras += doc->cameras[i - 1].IsSolved();
  }
  // Goes through every possible number, so the count does not depend on highestPointNumber.
  for (int p = 1; p <= MAX_POINT_NUMBER; ++p) worldPoints += doc->IsWorldPointSet(p);
  auto count = [&out](const char* what, int n) {
    out += what;
    out += ": ";
    AppendInt(out, n);
    out += '\n';
  };
  count("image points", imagePoints);
  count("lines", doc->lineCount);
  count("polygons", doc->polygonCount);
  count("cameras solved", cameras);
  count("world points solved", worldPoints);
  // 0 means that no line is chosen, as it does for the frame numbers below.
  if (doc->scaleLine == 0) {
    out += "scale: none\n";
  } else {
    out += "scale: line ";
    AppendInt(out, doc->scaleLine);
    out += ", ";
    AppendG(out, doc->scaleLength);
    out += " mm\n";
  }
  std::string frame;
  const std::pair<const char*, int> choices[] = {{"origin point ", doc->originPoint},
                                                 {"x axis line ", doc->xAxisLine},
                                                 {"y axis line ", doc->yAxisLine},
                                                 {"z axis line ", doc->zAxisLine}};
  for (const auto& [what, number] : choices) {
    if (number == 0) continue;
    if (!frame.empty()) frame += ", ";
    frame += what;
    AppendInt(frame, number);
  }
  out += "frame: " + (frame.empty() ? std::string("none") : frame) + "\n";
  // Only for a project that has them: the lines above are what scripts have always read.
  if (!doc->control.Empty()) {
    out += ControlCounts(doc->control) +
           (doc->adjustedFrame ? ", the model adjusted to them" : "") + "\n";
    if (!doc->control.coordinateSystem.empty())
      out += "coordinate system: " + doc->control.coordinateSystem + "\n";
  }
  // The document can be closed before the output is written, because out holds its own copy of the
  // text.
  session.projects.CloseProject(*doc);
  return WriteStandardOutput(out) ? kSuccess : kFailure;
}

}  // namespace korvanel::cli

// Fuzzes the readers of surveyed points: the control point CSV and gcp_list.txt. A CSV that
// reads is written and read again, which must give the same points; a gcp_list that reads gives
// marks inside the photographs and control points in millimetres, every one named by a mark.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "../support/raster.h"
#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/control_csv.h"
#include "model/gcp_list.h"
#include "model/korvanel_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const korvanel::ControlCsv csv = korvanel::ReadControlCsvText(text);
  if (!csv.errors.empty() && !csv.points.empty()) __builtin_trap();
  if (csv.errors.empty()) {
    korvanel::ControlSet set;
    set.points = csv.points;
    const korvanel::ControlCsv again = korvanel::ReadControlCsvText(korvanel::ControlCsvText(set));
    if (!again.errors.empty() || again.points != csv.points) __builtin_trap();
  }

  static korvanel::HeadlessServices services;
  static korvanel::CKorvanelDoc* doc = [] {
    auto* d = new korvanel::CKorvanelDoc(services.Get());
    for (int i = 1; i <= 2; ++i) {
      d->images[i - 1] =
          std::make_unique<korvanel::RasterImage>(korvanel::test::PlainRaster(64, 48, {1, 2, 3}));
      d->imagePaths[i - 1] = "/photos/IMG_" + std::to_string(i) + ".JPG";
    }
    d->imageCount = 2;
    return d;
  }();
  const korvanel::GcpList gcp = korvanel::ReadGcpListText(*doc, text);
  if (!gcp.errors.empty() && (!gcp.marks.empty() || !gcp.points.empty())) __builtin_trap();
  for (const korvanel::GcpMark& m : gcp.marks) {
    if (m.image < 1 || m.image > 2 || m.point < 1 || m.point > korvanel::MAX_POINT_NUMBER ||
        !(m.x >= 0.0 && m.x <= 64.0 && m.y >= 0.0 && m.y <= 48.0))
      __builtin_trap();
  }
  for (const korvanel::ControlPoint& p : gcp.points)
    if (!p.IsFull() || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      __builtin_trap();
  return 0;
}

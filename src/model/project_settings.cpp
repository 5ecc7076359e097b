/*
 * Sets project options from text by looking the name up in one table of pointers to members.
 * SetSettingByName first turns the text into a finite number, then walks the table and writes
 * through the pointer of the entry whose name matches. SettingNames lists the names of the same
 * table, so both agree on what can be set.
 */
#include "model/project_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <variant>

namespace korvanel {
namespace {

using Field = std::variant<int ProjectSettings::*, double ProjectSettings::*>;

struct NamedField {
  const char* name;
  Field field;
};

// Name and pointer come from the same token, so renaming a member renames its option, and a
// misspelt one does not compile.
#define KORVANEL_FIELD(f)   \
  NamedField {              \
#f, &ProjectSettings::f \
  }

// The order here is the order SettingNames returns. A member left out of the table cannot be set
// by name.
const NamedField kFields[] = {
    KORVANEL_FIELD(showPoints),
    KORVANEL_FIELD(showLines),
    KORVANEL_FIELD(showPolygons),
    KORVANEL_FIELD(showAllPolygons),
    KORVANEL_FIELD(showResidual),
    KORVANEL_FIELD(showPointNumbers),
    KORVANEL_FIELD(showLineLengths),
    KORVANEL_FIELD(automaticResize),
    KORVANEL_FIELD(bilinearZoom),
    KORVANEL_FIELD(markerSize),
    KORVANEL_FIELD(snapDistance),
    KORVANEL_FIELD(residualMagnification),
    KORVANEL_FIELD(triangulationThreshold),
    KORVANEL_FIELD(proposePoints),
    KORVANEL_FIELD(refineClicks),
    KORVANEL_FIELD(calcFocalLength),
    KORVANEL_FIELD(calcK1),
    KORVANEL_FIELD(calcK2),
    KORVANEL_FIELD(sameCamera),
    KORVANEL_FIELD(residualWarning),
    KORVANEL_FIELD(adjustToControl),
    KORVANEL_FIELD(view3dShowLines),
    KORVANEL_FIELD(view3dShowPolygons),
    KORVANEL_FIELD(textureMapping),
    KORVANEL_FIELD(view3dBilinear),
    KORVANEL_FIELD(incrementAngle),
    KORVANEL_FIELD(tableShowCameras),
    KORVANEL_FIELD(tableShowCoordinates),
    KORVANEL_FIELD(tableShowPrecision),
    KORVANEL_FIELD(tableDecimals),
    KORVANEL_FIELD(vrmlExportLines),
    KORVANEL_FIELD(vrmlExportPolygons),
    KORVANEL_FIELD(vrmlExportTexture),
    KORVANEL_FIELD(textureHeight),
    KORVANEL_FIELD(textureWidth),
    KORVANEL_FIELD(dxfExportLines),
    KORVANEL_FIELD(dxfExportPolygons),
    KORVANEL_FIELD(exportModelFrame),
};

#undef KORVANEL_FIELD

bool ParseFinite(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be one number: "12px" stops at the p and is refused, as are "nan", "inf"
  // and "1e999", which overflows. On failure `out` keeps its value.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

bool SetSettingByName(ProjectSettings& settings, const std::string& name,
                      const std::string& value) {
  double v = 0.0;
  if (!ParseFinite(value, v)) return false;
  for (const NamedField& f : kFields) {
    if (name != f.name) continue;
    if (auto* intField = std::get_if<int ProjectSettings::*>(&f.field)) {
      // The bound keeps the cast within int: "2" and "1e3" (stored as 1000) are taken, "2.5" and
      // "3e9" are not.
      if (v != std::trunc(v) || std::fabs(v) > 1e9) return false;
      settings.*(*intField) = static_cast<int>(v);
    } else {
      settings.*std::get<double ProjectSettings::*>(f.field) = v;
    }
    return true;
  }
  return false;
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const NamedField& f : kFields) names.emplace_back(f.name);
  return names;
}

}  // namespace korvanel

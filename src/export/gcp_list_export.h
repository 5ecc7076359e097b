// gcp_list.txt out of a project (model/gcp_list.h has the format): every mark of a control or
// check point with X, Y and Z, so that an OpenDroneMap run is georeferenced by the same targets.
#pragma once

#include <optional>
#include <string>

namespace korvanel {

class CKorvanelDoc;

// The file's text: the coordinate system line, then one line per mark, points in the control
// set's order and photographs ascending. nullopt, with `why`, when the project has no
// coordinate system line or no mark of such a point.
std::optional<std::string> GcpListText(const CKorvanelDoc& doc, std::string& why);

// Writes it through the one safe writer; false (after saying why on the prompts) when it cannot.
bool ExportGcpListToPath(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel

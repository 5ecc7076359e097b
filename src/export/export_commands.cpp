/*
 * Maps each export command id to its export function and enables the same ids; both functions
 * return false for other ids, so a new export has to be added to both.
 */
#include "export/export_commands.h"

#include "export/dxf_export.h"
#include "export/gltf_export.h"
#include "export/obj_export.h"
#include "export/ply_export.h"
#include "export/vrml_export.h"
#include "framework/command_ids.h"
#include "framework/command_target.h"

namespace korvanel {

bool OnExportCommand(const CKorvanelDoc& doc, int id) {
  switch (id) {
    case cmd::kExportVrml:
      // The status is dropped: true means the id was handled here, even if the export was
      // cancelled or failed.
      ExportVrml(doc);
      return true;
    case cmd::kExportDxf:
      ExportDxf(doc);
      return true;
    case cmd::kExportObj:
      ExportObj(doc);
      return true;
    case cmd::kExportGltf:
      ExportGltf(doc);
      return true;
    case cmd::kExportPointCloud:
      ExportPointCloud(doc);
      return true;
    default:
      return false;
  }
}

bool OnUpdateExportCommand(int id, CommandState& state) {
  if (id != cmd::kExportVrml && id != cmd::kExportDxf && id != cmd::kExportObj &&
      id != cmd::kExportGltf && id != cmd::kExportPointCloud)
    return false;
  state.enabled = true;
  return true;
}

}  // namespace korvanel

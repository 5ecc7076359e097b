// korvanel-cli export-dxf, export-vrml, export-obj, export-gltf, export-ply and export-textures:
// the File > Export commands on a project file, with the paths given instead of chosen in a
// dialog. Messages go to standard error as the application would show them; any file that could
// not be written fails the command.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/project_command.h"
#include "export/dxf_export.h"
#include "export/gltf_export.h"
#include "export/obj_export.h"
#include "export/ply_export.h"
#include "export/selected_textures.h"
#include "export/vrml_export.h"
#include "model/korvanel_doc.h"
#include "model/project_settings.h"

namespace korvanel::cli {
namespace {

template <class Export>
int RunExport(const Arguments& args, bool takesPolygons, Export&& run, bool takesSettings = true) {
  const ArgumentRules rules{
      .pathCount = 2, .takesPolygons = takesPolygons, .takesSettings = takesSettings};
  return RunOnProject(
      args, rules, [&](BatchSession&, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        // Without a dialog to ask, a typing error would replace the project.
        if (SameFile(parsed.paths[0], parsed.paths[1])) {
          std::fputs("korvanel-cli: the output would replace the project\n", stderr);
          return false;
        }
        return run(doc, parsed);
      });
}

}  // namespace

int RunExportDxf(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
    return ExportDxfToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

int RunExportVrml(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
    return ExportVrmlToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

int RunExportObj(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
    return ExportObjToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

int RunExportGltf(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
    return ExportGltfToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

// No setting changes the point cloud.
int RunExportPly(const Arguments& args) {
  return RunExport(
      args, false,
      [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
        return ExportPointCloudToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
      },
      false);
}

int RunExportTextures(const Arguments& args) {
  return RunExport(args, true, [](const CKorvanelDoc& doc, const ParsedArguments& parsed) {
    // A number the project does not have is most likely a typing error: say so rather than
    // export nothing for it.
    bool known = true;
    for (int n : *parsed.polygons) {
      if (n > doc.GetPolygonCount()) {
        std::fprintf(stderr, "The project has no polygon %d\n", n);
        known = false;
      }
    }
    return known && ExportSelectedTexturesToPath(doc, *parsed.polygons, parsed.paths[1]) ==
                        ExportStatus::kDone;
  });
}

}  // namespace korvanel::cli

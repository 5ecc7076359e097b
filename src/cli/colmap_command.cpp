// korvanel-cli export-colmap: the solved cameras, marks and world points as a COLMAP text model,
// for COLMAP's dense reconstruction. On success it prints the folder the image names are
// relative to, which COLMAP wants as --image_path.
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "export/colmap_export.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {

int RunExportColmap(const Arguments& args) {
  const ArgumentRules rules{.pathCount = 2};
  return RunOnProject(args, rules,
                      [](BatchSession&, CKorvanelDoc& doc, const ParsedArguments& parsed) {
                        return ExportColmapToFolder(doc, parsed.paths[1]) == ExportStatus::kDone &&
                               WriteStandardOutput("image path: " + ColmapImageFolder(doc) + "\n");
                      });
}

}  // namespace korvanel::cli

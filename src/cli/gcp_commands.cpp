// korvanel-cli import-gcp and export-gcp: the ground control file of OpenDroneMap and OpenSfM
// (model/gcp_list.h) into a project, as marks plus control points in one step, and out of one.
#include <cstdio>
#include <string>

#include "cli/output.h"
#include "cli/project_command.h"
#include "export/gcp_list_export.h"
#include "model/gcp_list.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {}  // namespace

// Carries ground control between a text file and a project, in both directions. Import reads the
// whole file first and gives up on any error; only then does it edit the document, save it and
// print the counts. Export saves no project: it checks the output path and writes the list.
int RunImportGcp(const Arguments& args) {
  return RunEditOnProject(
      args, 2, [](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        const std::string& file = parsed.paths[1];
        const GcpList read = ReadGcpListFile(doc, file);
        for (const std::string& error : read.errors)
          std::fprintf(stderr, "korvanel-cli: %s %s\n", file.c_str(), error.c_str());
        if (!read.errors.empty()) return Refuse("nothing was imported");
        for (const GcpMark& m : read.marks) {
          // A mark already set is deleted first, so the import moves it to the file's position.
          if (doc.IsPointSet(m.image, m.point)) doc.DeletePoint(m.image, m.point);
          doc.SetPoint(m.image, m.point, m.x, m.y);
        }
        // Starts from the project's own set, not an empty one, and hands the result over in a
        // single call.
        ControlSet set = doc.control;
        for (const ControlPoint& p : read.points) set.Put(p);
        set.coordinateSystem = read.coordinateSystem;
        doc.SetControl(std::move(set));
        doc.EndUserAction();
        // The counts are printed only after a successful save.
        if (!session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]))) return false;
        return WriteStandardOutput("marks imported: " + std::to_string(read.marks.size()) +
                                   ", control points: " + std::to_string(read.points.size()) +
                                   "\ncoordinate system: " + read.coordinateSystem + "\n");
      });
}

int RunExportGcp(const Arguments& args) {
  const ArgumentRules rules{.pathCount = 2};
  return RunOnProject(
      args, rules, [](BatchSession&, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        // Checked before anything is written, since naming the project as the output would
        // overwrite it with the list.
        if (SameFile(parsed.paths[0], parsed.paths[1])) {
          std::fputs("korvanel-cli: the output would replace the project\n", stderr);
          return false;
        }
        return ExportGcpListToPath(doc, parsed.paths[1]);
      });
}

}  // namespace korvanel::cli

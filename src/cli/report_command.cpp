// korvanel-cli report: how far the model is from its control points, check points and
// distances, as text or as CSV.
#include <string>

#include "cli/output.h"
#include "cli/project_command.h"
#include "model/control_report.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {

int RunReport(const Arguments& args) {
  Arguments rest;
  const bool csv = TakeFlag(args, "--csv", rest);
  const ArgumentRules rules{.pathCount = 1, .takesSettings = true};
  return RunOnProject(rest, rules, [csv](BatchSession&, CKorvanelDoc& doc, const ParsedArguments&) {
    const ControlReport report = MakeControlReport(doc);
    return WriteStandardOutput(csv ? ControlReportCsv(report) : ControlReportText(report));
  });
}

}  // namespace korvanel::cli

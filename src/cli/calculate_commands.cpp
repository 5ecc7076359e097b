// korvanel-cli calculate and reset: Model > Calculate and Model > Reset Calculation on a project
// file, answering their questions with OK, then saving the project.
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/output.h"
#include "cli/project_command.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// Saves only what is worth keeping: not after the loader refused photographs (their marks would be
// gone from the file for good), and not after a failed command (a failed calculation would
// replace the solution the file had).
template <class Command>
int RunAndSave(const Arguments& args, bool takesSettings, Command&& command) {
  const ArgumentRules rules{
      .pathCount = 1, .takesOutput = true, .takesSettings = takesSettings, .savesProject = true};
  return RunOnProject(
      args, rules, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        if (session.openMessages > 0) {
          std::fputs("korvanel-cli: the project did not open completely; nothing was saved\n",
                     stderr);
          return false;
        }
        if (!command(doc)) {
          std::fputs("korvanel-cli: nothing was saved\n", stderr);
          return false;
        }
        // The saver has shown why the file could not be written.
        return session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]));
      });
}

}  // namespace

int RunCalculate(const Arguments& args) {
  return RunAndSave(args, true, [](CKorvanelDoc& doc) {
    // Calculate says why it does nothing for fewer than two or more than 40 photographs; the
    // cameras read from the file do not make that a success.
    const bool calculable = doc.imageCount >= 2 && doc.imageCount <= CalcWorkspace::kMaxImages;
    doc.Calculate();
    // The report has said why when photograph 1 ends without a camera.
    if (!calculable || !doc.cameras[0].IsSolved()) return false;
    return WriteStandardOutput(doc.lastModelSummary + "\n");
  });
}

int RunReset(const Arguments& args) {
  return RunAndSave(args, false, [](CKorvanelDoc& doc) {
    doc.ResetCalculation();
    return true;
  });
}

}  // namespace korvanel::cli

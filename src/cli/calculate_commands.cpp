// korvanel-cli calculate and reset: Model > Calculate and Model > Reset Calculation on a project
// file, answering their questions with OK, then saving the project.
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/project_command.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

template <class Command>
int RunAndSave(const Arguments& args, bool takesSettings, Command&& command) {
  const ArgumentRules rules{.pathCount = 1, .takesOutput = true, .takesSettings = takesSettings};
  return RunOnProject(
      args, rules, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        const bool ok = command(doc);
        // The saver has shown why the file could not be written.
        return session.projects.SaveProject(doc, parsed.output.value_or(parsed.paths[0])) && ok;
      });
}

}  // namespace

int RunCalculate(const Arguments& args) {
  return RunAndSave(args, true, [](CKorvanelDoc& doc) {
    doc.Calculate();
    // The report has said why when photograph 1 ends without a camera.
    return doc.imageCount >= 1 && doc.cameras[0].IsSolved();
  });
}

int RunReset(const Arguments& args) {
  return RunAndSave(args, false, [](CKorvanelDoc& doc) {
    doc.ResetCalculation();
    return true;
  });
}

}  // namespace korvanel::cli

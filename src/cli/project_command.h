// The frame of every subcommand that works on one project: open it, apply the --set values, run
// the command, close it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/batch_session.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "framework/file_identity.h"
#include "framework/write_failure.h"
#include "model/korvanel_doc.h"
#include "model/projects.h"

namespace korvanel::cli {

// Takes the writer's lock on the project file a command will save; nullopt after saying who
// holds it.
std::optional<SaveClaim> ClaimSaveTarget(const std::string& path);

// Whether `output` names the same file as `project` (an export must not replace its project).
inline bool SameFile(const std::string& project, const std::string& output) {
  return FileIdentity(project) == FileIdentity(output);
}

// body(session, doc, parsed) returns whether the command succeeded. session.openMessages counts
// what the loader had to say (photographs it refused); a command that saves must not save then.
// A command that saves a project takes the writer's lock on the file it saves before it opens
// anything, so that it never replaces what another Korvanel is working on; the project holds the
// lock until it is closed. The paths are made absolute, so that the photographs found beside the
// project are stored with paths that still hold when it is saved elsewhere or read from another
// folder.
// Says why a command that saves saved nothing; false.
bool Refuse(const std::string& why);

template <class Body>
int RunOnProject(const Arguments& args, const ArgumentRules& rules, Body&& body) {
  std::optional<ParsedArguments> parsed = ParseArguments(args, rules);
  if (!parsed) return kUsageError;
  parsed->paths[0] = AbsolutePath(parsed->paths[0]);
  if (parsed->output) parsed->output = AbsolutePath(*parsed->output);
  std::optional<SaveClaim> claim;
  if (rules.savesProject) {
    claim = ClaimSaveTarget(parsed->output.value_or(parsed->paths[0]));
    if (!claim) return kFailure;
  }
  ClearWriteFailure();
  BatchSession session;
  session.projects.photographFolders = parsed->photoFolders;
  // The loader has shown why the project could not be opened.
  CKorvanelDoc* doc = session.projects.OpenProject(parsed->paths[0], Projects::Access::kRead);
  if (!doc) return kFailure;
  if (claim) session.projects.Adopt(*doc, std::move(*claim));
  session.openMessages = session.prompts.shown();
  ApplySettings(*doc, *parsed);
  const bool ok = body(session, *doc, *parsed);
  session.projects.CloseProject(*doc);
  if (!ok) ReportWriteFailure();
  return ok ? kSuccess : kFailure;
}

// RunOnProject for a command that changes the project (paths: it and `pathCount - 1` files) and
// saves it over itself or to -o; refused when the project did not open completely, since saving
// would drop what the loader left out.
template <class Body>
int RunEditOnProject(const Arguments& args, std::size_t pathCount, Body&& body) {
  const ArgumentRules rules{.pathCount = pathCount, .takesOutput = true, .savesProject = true};
  return RunOnProject(args, rules,
                      [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
                        if (session.openMessages > 0)
                          return Refuse("the project did not open completely");
                        return body(session, doc, parsed);
                      });
}

}  // namespace korvanel::cli

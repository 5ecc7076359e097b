// The frame of every subcommand that works on one project: open it, apply the --set values, run
// the command, close it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/batch_session.h"
#include "cli/commands.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {

// The project path made absolute, so that the photographs found beside it are stored with paths
// that still hold when the project is saved elsewhere or read from another folder.
std::string ProjectPath(const std::string& path);

// Whether `output` names the same file as `project` (an export must not replace its project).
bool SameFile(const std::string& project, const std::string& output);

// body(session, doc, parsed) returns whether the command succeeded. session.openMessages counts
// what the loader had to say (photographs it refused); a command that saves must not save then.
template <class Body>
int RunOnProject(const Arguments& args, const ArgumentRules& rules, Body&& body) {
  std::optional<ParsedArguments> parsed = ParseArguments(args, rules);
  if (!parsed) return kUsageError;
  parsed->paths[0] = ProjectPath(parsed->paths[0]);
  BatchSession session;
  // The loader has shown why the project could not be opened.
  std::unique_ptr<CKorvanelDoc> doc = session.projects.OpenProject(parsed->paths[0]);
  if (!doc) return kFailure;
  session.openMessages = session.prompts.shown();
  ApplySettings(*doc, *parsed);
  const bool ok = body(session, *doc, *parsed);
  session.projects.CloseProject(std::move(doc));
  return ok ? kSuccess : kFailure;
}

}  // namespace korvanel::cli

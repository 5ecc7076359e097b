// The frame of every subcommand that works on one project: open it, apply the --set values, run
// the command, close it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/batch_session.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "framework/project_lock.h"
#include "framework/write_failure.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {

// The project path made absolute, so that the photographs found beside it are stored with paths
// that still hold when the project is saved elsewhere or read from another folder.
std::string ProjectPath(const std::string& path);

// Takes the lock on the project file a command will save; false after saying who holds it.
bool LockSaveTarget(ProjectLock& lock, const std::string& path);

// Whether `output` names the same file as `project` (an export must not replace its project).
bool SameFile(const std::string& project, const std::string& output);

// body(session, doc, parsed) returns whether the command succeeded. session.openMessages counts
// what the loader had to say (photographs it refused); a command that saves must not save then.
// A command that saves a project takes the writer's lock on the file it saves before it opens
// anything, so that it never replaces what another Korvanel is working on; the lock is held until
// the command ends.
template <class Body>
int RunOnProject(const Arguments& args, const ArgumentRules& rules, Body&& body) {
  std::optional<ParsedArguments> parsed = ParseArguments(args, rules);
  if (!parsed) return kUsageError;
  parsed->paths[0] = ProjectPath(parsed->paths[0]);
  if (parsed->output) parsed->output = ProjectPath(*parsed->output);
  ProjectLock lock;
  if (rules.savesProject && !LockSaveTarget(lock, parsed->output.value_or(parsed->paths[0]))) {
    return kFailure;
  }
  ClearWriteFailure();
  BatchSession session;
  session.projects.photographFolders = parsed->photoFolders;
  // The loader has shown why the project could not be opened.
  std::unique_ptr<CKorvanelDoc> doc = session.projects.OpenProject(parsed->paths[0]);
  if (!doc) return kFailure;
  session.openMessages = session.prompts.shown();
  ApplySettings(*doc, *parsed);
  const bool ok = body(session, *doc, *parsed);
  session.projects.CloseProject(std::move(doc));
  if (!ok) ReportWriteFailure();
  return ok ? kSuccess : kFailure;
}

}  // namespace korvanel::cli

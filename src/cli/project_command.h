// The frame of every subcommand that works on one project: open it, apply the --set values, run
// the command, close it.
#pragma once

#include <memory>
#include <optional>

#include "cli/arguments.h"
#include "cli/batch_session.h"
#include "cli/commands.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {

// body(session, doc) returns whether the command succeeded.
template <class Body>
int RunOnProject(const Arguments& args, const ArgumentRules& rules, Body&& body) {
  const std::optional<ParsedArguments> parsed = ParseArguments(args, rules);
  if (!parsed) return kUsageError;
  BatchSession session;
  // The loader has shown why the project could not be opened.
  std::unique_ptr<CKorvanelDoc> doc = session.projects.OpenProject(parsed->paths[0]);
  if (!doc) return kFailure;
  ApplySettings(*doc, *parsed);
  const bool ok = body(session, *doc, *parsed);
  session.projects.CloseProject(std::move(doc));
  return ok ? kSuccess : kFailure;
}

}  // namespace korvanel::cli

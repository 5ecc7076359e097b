// Command routing: a command id travels along a chain of targets (active view, its document, the
// active child frame, the main frame, the application); the first target that handles it wins.
#pragma once

#include <span>
#include <string>

namespace korvanel {

struct CommandState {
  bool enabled = true;
  bool checked = false;
  // The menu text in place of the command's own ("Undo Set Scale"); empty keeps its own.
  std::string text = {};
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // Returns true when this target handled the command.
  virtual bool OnCommand(int /*id*/) { return false; }

  // Returns true when this target owns the command and filled in its state. A target that handles
  // a command also answers its update; commands nobody answers are disabled.
  virtual bool OnUpdateCommand(int /*id*/, CommandState& /*state*/) { return false; }
};

// Null entries in the chain are skipped (no active view, no project window).
bool RouteCommand(std::span<CommandTarget* const> chain, int id);
CommandState RouteUpdateCommand(std::span<CommandTarget* const> chain, int id);

}  // namespace korvanel

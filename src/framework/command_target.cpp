/*
 * Offers a command id to the targets in chain order until one returns true.
 */
#include "framework/command_target.h"

namespace korvanel {

bool RouteCommand(std::span<CommandTarget* const> chain, int id) {
  for (CommandTarget* target : chain) {
    if (target != nullptr && target->OnCommand(id)) return true;
  }
  return false;
}

CommandState RouteUpdateCommand(std::span<CommandTarget* const> chain, int id) {
  for (CommandTarget* target : chain) {
    // A fresh state for each target, so one that declines cannot affect the next.
    CommandState state;
    if (target != nullptr && target->OnUpdateCommand(id, state)) return state;
  }
  return CommandState{false, false};
}

}  // namespace korvanel

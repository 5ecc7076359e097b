/*
 * Reports on standard error why a command stops without saving: Refuse gives its caller false to
 * return, ClaimSaveTarget an empty claim when the lock was not to be had.
 */
#include "cli/project_command.h"

#include <cstdio>

#include "framework/project_lock.h"

namespace korvanel::cli {

bool Refuse(const std::string& why) {
  std::fputs(("korvanel-cli: " + why + "; nothing was saved\n").c_str(), stderr);
  return false;
}

std::optional<SaveClaim> ClaimSaveTarget(const std::string& path) {
  LockHolder holder;
  std::optional<SaveClaim> claim = Projects::Claim(path, holder);
  if (!claim) {
    std::fprintf(stderr, "korvanel-cli: %s; nothing was changed\n",
                 LockedMessage(path, holder).c_str());
  }
  return claim;
}

}  // namespace korvanel::cli

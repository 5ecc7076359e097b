/*
 * Shows progress on the terminal and settles path questions for the batch commands: the full name
 * of a file, whether another holder has it locked, and whether two names mean one file.
 */
#include "cli/batch_session.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/project_command.h"

namespace korvanel::cli {

TerminalStatusText::TerminalStatusText() : terminal_(isatty(STDERR_FILENO) == 1) {}

TerminalStatusText::~TerminalStatusText() {
  // Ends the progress line, so that the next output starts on its own line.
  if (shown_) std::fputs("\n", stderr);
}

void TerminalStatusText::SetStatusText(const std::string& text) {
  if (!terminal_) return;
  // Back to the start of the line and clear it: the texts replace each other like in a status bar.
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

std::string ProjectPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Normalising works on the text alone: in /work, "a/../b.kpf" becomes "/work/b.kpf", and links
  // are not resolved.
  return error ? path : absolute.lexically_normal().string();
}

bool LockSaveTarget(ProjectLock& lock, const std::string& path) {
  // Only a lock held by another refuses the save; with any other result it goes ahead.
  if (lock.Acquire(path) != LockResult::kHeldByOther) return true;
  std::fprintf(stderr, "korvanel-cli: %s; nothing was changed\n",
               LockedMessage(path, lock.holder()).c_str());
  return false;
}

bool SameFile(const std::string& project, const std::string& output) {
  std::error_code error;
  // An output that does not exist yet counts as a different file, as does any failed comparison.
  return std::filesystem::equivalent(project, output, error) && !error;
}

}  // namespace korvanel::cli

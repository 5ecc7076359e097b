#include "cli/batch_session.h"

#include <unistd.h>

#include <cstdio>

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

}  // namespace korvanel::cli

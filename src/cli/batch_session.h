// The services a batch command runs on: message texts go to standard error, questions are
// answered OK, windows are plain view objects, deferred work runs at once, and the projects are
// the application's project life.
#pragma once

#include <memory>
#include <string>

#include "framework/message_pump.h"
#include "framework/prompts.h"
#include "framework/recent_files.h"
#include "framework/run_later.h"
#include "framework/services.h"
#include "framework/status_text.h"
#include "framework/wait_cursor.h"
#include "framework/window_host.h"
#include "model/image_view_base.h"
#include "model/projects.h"

namespace korvanel::cli {

// Status texts as progress on one line of a terminal; nothing when standard error is redirected,
// so scripts see only the messages.
class TerminalStatusText : public StatusText {
 public:
  TerminalStatusText();
  ~TerminalStatusText() override;
  void SetStatusText(const std::string& text) override;

 private:
  bool terminal_;
  bool shown_ = false;
};

struct BatchSession {
  ConsolePrompts prompts;
  HeadlessWindowHost windows{MakeHeadlessView};
  NullMessagePump pump;
  TerminalStatusText status;
  RecentFiles recentFiles;
  CountingWaitIndicator wait;
  ImmediateRunLater later;
  Services services{prompts, windows, pump, status, recentFiles, wait, later};
  Projects projects{services};
  int openMessages = 0;  // messages shown while the project was opened
};

}  // namespace korvanel::cli

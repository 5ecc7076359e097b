// A complete set of services with no user interface: scripted prompts, plain views, no pump,
// deferred work run at once.
#pragma once

#include "framework/message_pump.h"
#include "framework/prompts.h"
#include "framework/recent_files.h"
#include "framework/run_later.h"
#include "framework/services.h"
#include "framework/status_text.h"
#include "framework/wait_cursor.h"
#include "framework/window_host.h"

namespace korvanel {

struct HeadlessServices {
  ScriptedPrompts prompts;
  HeadlessWindowHost windows;
  CallbackMessagePump pump;
  RecordingStatusText status;
  RecentFiles recentFiles;
  CountingWaitIndicator wait;
  ImmediateRunLater later;

  Services Get() { return Services{prompts, windows, pump, status, recentFiles, wait, later}; }
};

}  // namespace korvanel

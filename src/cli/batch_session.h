// The services a batch command runs on: message texts go to standard error, questions are
// answered OK, windows are plain view objects, and projects come from the headless template.
#pragma once

#include <memory>
#include <string>

#include "framework/message_pump.h"
#include "framework/prompts.h"
#include "framework/recent_files.h"
#include "framework/services.h"
#include "framework/status_text.h"
#include "framework/window_host.h"
#include "model/document_lifecycle.h"
#include "model/image_view_base.h"

namespace korvanel::cli {

class QuietStatusText : public StatusText {
 public:
  void SetStatusText(const std::string&) override {}
};

struct BatchSession {
  ConsolePrompts prompts;
  HeadlessWindowHost windows{MakeHeadlessView};
  NullMessagePump pump;
  QuietStatusText status;
  RecentFiles recentFiles;
  Services services{prompts, windows, pump, status, recentFiles};
  HeadlessDocumentTemplate projects{services, windows};
};

}  // namespace korvanel::cli

// The platform services a document relies on, gathered so that the application, the batch tool
// and the tests can each supply their own.
#pragma once

namespace korvanel {

class Prompts;
class WindowHost;
class MessagePump;
class StatusText;
class RecentFiles;
class WaitIndicator;
class RunLater;

struct Services {
  Prompts& prompts;
  WindowHost& windows;
  MessagePump& pump;
  StatusText& status;
  RecentFiles& recentFiles;
  WaitIndicator& wait;
  RunLater& later;
};

}  // namespace korvanel

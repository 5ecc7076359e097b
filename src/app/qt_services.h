// The Qt side of the smaller framework services: the message pump the calculation calls, the
// status bar's message pane, the wait cursor, work run later from the event loop, and the
// recent-file list kept in the per-user settings.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "framework/message_pump.h"
#include "framework/run_later.h"
#include "framework/status_text.h"
#include "framework/wait_cursor.h"

namespace korvanel {

class RecentFiles;

// Dispatches the pending events, then runs the idle work (command states, indicators).
// A calculation pumps at every evaluation, thousands of times a second on a large project; the
// events and the idle work (menus, titles) run at most every kEvery milliseconds of those, which
// keeps the window as responsive and the calculation as fast as without a window.
class QtMessagePump : public MessagePump {
 public:
  static constexpr qint64 kEvery = 15;

  explicit QtMessagePump(qint64 everyMilliseconds = kEvery) : every_(everyMilliseconds) {}
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
  void Pump() override;

 private:
  std::function<void()> idle_;
  qint64 every_;
  QElapsedTimer since_;
};

// Forwards the texts to the status bar once there is one.
class StatusBarText : public StatusText {
 public:
  using ProgressSink = std::function<void(int done, int total, const std::function<void()>& stop)>;
  void SetSink(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }
  // Where the progress goes, and what hides it.
  void SetProgressSink(ProgressSink show, std::function<void()> hide) {
    progress_ = std::move(show);
    hide_ = std::move(hide);
  }
  void SetStatusText(const std::string& text) override;
  void ShowProgress(int done, int total, const std::function<void()>& stop) override {
    if (progress_) progress_(done, total, stop);
  }
  void EndProgress() override {
    if (hide_) hide_();
  }

 private:
  std::function<void(const QString&)> sink_;
  ProgressSink progress_;
  std::function<void()> hide_;
};

// The application-wide override cursor; nested waits restore it once each.
class OverrideWaitCursor : public WaitIndicator {
 public:
  void BeginWait() override;
  void EndWait() override;
};

// Runs the task when control is back in the event loop; tasks still waiting die with this.
class EventLoopRunLater : public RunLater {
 public:
  void Post(std::function<void()> task) override;

 private:
  QObject context_;
};

// The organisation of the per-user settings, and the recent-file list under it.
inline constexpr const char* kSettingsOrganisation = "Brenvik";
inline constexpr const char* kSettingsApplication = "Korvanel";
void LoadRecentFiles(RecentFiles& recentFiles);
// Reads the stored list, puts this list's changes on it and writes the result, which this list
// then holds.
void SaveRecentFiles(RecentFiles& recentFiles);
// The main window's geometry and bar layout, as saveGeometry and saveState give them; empty
// when none was stored.
QByteArray LoadWindowSetting(const char* key);
void SaveWindowSetting(const char* key, const QByteArray& value);

}  // namespace korvanel

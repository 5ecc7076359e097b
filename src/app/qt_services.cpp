/*
 * Carries the framework's small service calls over to Qt and keeps per-user data. Pump, called
 * from inside a calculation, lets events and idle work through once enough time has passed, while
 * posted tasks wait for the event loop. The recent-file and window functions each open their own
 * QSettings on the same two names, so they share one store but no object.
 */
#include "app/qt_services.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>
#include <vector>

#include "framework/recent_files.h"

namespace korvanel {
namespace {

constexpr const char* kRecentGroup = "Recent File List";

QSettings UserSettings() {
  return QSettings(QString::fromLatin1(kSettingsOrganisation),
                   QString::fromLatin1(kSettingsApplication));
}

}  // namespace

void EventLoopRunLater::Post(std::function<void()> task) {
  // The zero timeout queues the task, so Post returns before it runs; with context_ as receiver,
  // destroying that object cancels it.
  QTimer::singleShot(0, &context_, std::move(task));
}

void QtMessagePump::Pump() {
  if (since_.isValid() && since_.elapsed() < every_) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (idle_) idle_();
  // Timing restarts after the work, so slow events do not eat into the pause. The first call finds
  // since_ invalid and runs at once.
  since_.start();
}

void StatusBarText::SetStatusText(const std::string& text) {
  if (sink_) sink_(QString::fromStdString(text));
}

void OverrideWaitCursor::BeginWait() {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void OverrideWaitCursor::EndWait() {
  QGuiApplication::restoreOverrideCursor();
}

namespace {

std::vector<std::string> StoredRecentFiles(QSettings& settings, std::size_t capacity) {
  std::vector<std::string> entries;
  for (std::size_t k = 1; k <= capacity; ++k) {
    const QString path = settings.value(QStringLiteral("File%1").arg(k)).toString();
    // Empty slots are skipped, so gaps close up: File1 and File3 alone give two entries.
    if (!path.isEmpty()) entries.push_back(QFile::encodeName(path).toStdString());
  }
  return entries;
}

}  // namespace

void LoadRecentFiles(RecentFiles& recentFiles) {
  QSettings settings = UserSettings();
  settings.beginGroup(QString::fromLatin1(kRecentGroup));
  recentFiles.Set(StoredRecentFiles(settings, recentFiles.capacity()));
}

void SaveRecentFiles(RecentFiles& recentFiles) {
  QSettings settings = UserSettings();
  settings.beginGroup(QString::fromLatin1(kRecentGroup));
  // Another instance may have written its own list since this one read it: this one's changes
  // go on top of that list rather than over it.
  settings.sync();
  recentFiles.MergeInto(StoredRecentFiles(settings, recentFiles.capacity()));
  const std::vector<std::string>& entries = recentFiles.entries();
  for (std::size_t k = 1; k <= recentFiles.capacity(); ++k) {
    const QString key = QStringLiteral("File%1").arg(k);
    if (k <= entries.size()) {
      settings.setValue(key, QFile::decodeName(entries[k - 1].c_str()));
    } else {
      // Slots past the end are cleared, or old paths would return at the next load.
      settings.remove(key);
    }
  }
  settings.sync();
}

QByteArray LoadWindowSetting(const char* key) {
  return UserSettings().value(QStringLiteral("Main Window/") + QLatin1String(key)).toByteArray();
}

void SaveWindowSetting(const char* key, const QByteArray& value) {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("Main Window/") + QLatin1String(key), value);
}

}  // namespace korvanel

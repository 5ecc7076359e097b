// The main of every Qt test program: a QApplication on the offscreen platform unless a platform is
// set (test discovery runs the programs at build time, often without a display), no desktop
// scaling, and per-user settings in a temporary folder so that no test touches the user's own.
// The shell's tests define KORVANEL_GUARDED_APPLICATION to run under the program's application
// class, which reports memory exhaustion in event handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "support/temp_dir.h"

#ifdef KORVANEL_GUARDED_APPLICATION
#include "app/guarded_application.h"
using TestApplication = korvanel::GuardedApplication;
#else
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Pictures are checked pixel by pixel at a device pixel ratio of 1: a desktop's scaling must
  // not reach the tests.
  for (const char* scaling : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS",
                              "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
    qunsetenv(scaling);
  // Outlives the application, which may write its settings when it goes.
  const korvanel::test::TempDir config("korvanel-config");
  if (!config.made()) return 2;
  qputenv("XDG_CONFIG_HOME", config.path().c_str());
  testing::InitGoogleTest(&argc, argv);
  TestApplication application(argc, argv);
  // QApplication takes the user's locale; the numbers the tests print and parse keep their dots.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setOrganizationName(QStringLiteral("Brenvik"));
  QCoreApplication::setApplicationName(QStringLiteral("Korvanel"));
  return RUN_ALL_TESTS();
}

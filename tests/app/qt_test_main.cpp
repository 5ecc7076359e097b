// The test program's main: a guarded QApplication on the offscreen platform (unless a platform is
// set, so test discovery at build time works without a display), and per-user settings in a
// temporary folder so the recent-file tests never touch the user's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/guarded_application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Pictures are checked pixel by pixel at a device pixel ratio of 1: a desktop's scaling must
  // not reach the tests.
  for (const char* scaling : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS",
                              "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
    qunsetenv(scaling);
  std::string config = (std::filesystem::temp_directory_path() / "korvanel-config-XXXXXX").string();
  if (mkdtemp(config.data()) == nullptr) return 2;
  qputenv("XDG_CONFIG_HOME", config.c_str());
  testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    korvanel::GuardedApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenvik"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvanel"));
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  return result;
}

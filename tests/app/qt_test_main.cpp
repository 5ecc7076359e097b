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

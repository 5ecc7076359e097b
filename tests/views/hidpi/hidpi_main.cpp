// The main of the scaled-screen tests: the offscreen platform with every screen scaled by 2, as a
// desktop with QT_SCALE_FACTOR=2 has it, whatever the environment says.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* scaling :
       {"QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"})
    qunsetenv(scaling);
  qputenv("QT_SCALE_FACTOR", "2");
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

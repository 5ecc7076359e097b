// korvanel: the photogrammetric modeller's main window. "korvanel [--no-splash] [PROJECT.kpf]"
#include <QIcon>

#include "app/app_icons.h"
#include "app/guarded_application.h"
#include "app/korvanel_app.h"
#include "app/qt_services.h"

// Sets the application's names before CKorvanelApp loads its settings, then runs the event loop.
// The inner block destroys CKorvanelApp while the Qt application still exists. The exit code stays
// 1 when InitInstance fails.
int main(int argc, char** argv) {
  korvanel::GuardedApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(korvanel::kSettingsOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(korvanel::kSettingsApplication));
  QGuiApplication::setDesktopFileName(QStringLiteral("korvanel"));
  QApplication::setWindowIcon(korvanel::ProgramIcon());
  int result = 1;
  {
    korvanel::CKorvanelApp app;
    if (app.InitInstance(QCoreApplication::arguments())) result = QApplication::exec();
  }
  return result;
}

#include "app/guarded_application.h"

#include <QMessageBox>
#include <clocale>
#include <new>

#include "framework/out_of_memory.h"
#include "framework/prompts.h"

namespace korvanel {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // QApplication adopts the user's locale; project files and messages are formatted and read
  // with the "C" conventions ("1.5", never "1,5").
  std::setlocale(LC_NUMERIC, "C");
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    QMessageBox::warning(activeWindow(), QString::fromLatin1(kAppName),
                         QString::fromLatin1(kOutOfMemoryMessage));
    return false;
  }
}

}  // namespace korvanel

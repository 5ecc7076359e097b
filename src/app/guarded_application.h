// The Qt application object with a last line of defence: memory exhaustion inside any event
// handler is reported to the user instead of ending the program.
#pragma once

#include <QApplication>

namespace korvanel {

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvanel

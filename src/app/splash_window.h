// The start-up picture: a borderless 400 x 300 window over the main window with the program's
// name and version, drawn by the program. It goes after 5 seconds or at the first key press or
// mouse click anywhere in the program, and that press does nothing else.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace korvanel {

class CSplashWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 300;
  static constexpr int kTimeoutMs = 5000;

  // Whether the splash is wanted at all; set once at start-up.
  static void EnableSplash(bool enable);
  // Shows the splash unless it is not wanted or one exists already.
  static void ShowSplash(QWidget* mainWindow);
  static void HideSplash();
  static CSplashWindow* Current();

  // The picture itself, also for the About box.
  static QImage Picture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CSplashWindow(QWidget* owner);
  ~CSplashWindow() override;

  QImage picture_;
  QBasicTimer timer_;
  QWidget* owner_;
};

}  // namespace korvanel

/*
 * Keeps at most one splash window, held in a file-level pointer that showing sets and hiding
 * clears. EnableSplash has to come before ShowSplash, as the splash is off by default. The window
 * draws its picture once, starts a timer and filters the events of the whole application. Timer
 * and filter both end in HideSplash, which leaves the deletion to the event loop.
 */
#include "app/splash_window.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "app/app_icons.h"

namespace korvanel {
namespace {

bool splashWanted = false;
CSplashWindow* current = nullptr;

}  // namespace

void CSplashWindow::EnableSplash(bool enable) {
  splashWanted = enable;
}

void CSplashWindow::ShowSplash(QWidget* mainWindow) {
  if (!splashWanted || current != nullptr) return;
  current = new CSplashWindow(mainWindow);
  current->show();
  // Paints at once instead of waiting for the event loop, which may not be running yet during
  // start-up.
  current->repaint();
}

void CSplashWindow::HideSplash() {
  if (current == nullptr) return;
  CSplashWindow* splash = current;
  QWidget* owner = splash->owner_;
  // Cleared before hide(), so that events arriving meanwhile pass the filter and a second call
  // returns at once. The deletion is deferred because this call may come from the window's own
  // timer or filter function, which is still running.
  current = nullptr;
  splash->hide();
  splash->deleteLater();
  if (owner != nullptr) owner->repaint();
}

CSplashWindow* CSplashWindow::Current() {
  return current;
}

QImage CSplashWindow::Picture() {
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0.0, QColor(32, 56, 96));
  sky.setColorAt(1.0, QColor(12, 20, 36));
  // A new QImage has undefined pixels, so the gradient must cover all of it before anything else
  // is drawn.
  painter.fillRect(picture.rect(), sky);
  // The logo: the program's own icon, large.
  painter.drawPixmap(24, 40, ProgramIcon().pixmap(128, 128));
  painter.setPen(Qt::white);
  QFont title(QStringLiteral("Sans"), 30, QFont::Bold);
  painter.setFont(title);
  painter.drawText(QRect(168, 64, 220, 56), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Korvanel"));
  QFont text(QStringLiteral("Sans"), 11);
  painter.setFont(text);
  painter.drawText(QRect(170, 120, 220, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Version %1").arg(QStringLiteral(KORVANEL_VERSION)));
  painter.setPen(QColor(180, 196, 220));
  painter.drawText(QRect(24, 220, 352, 56), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   QStringLiteral("Photogrammetric modelling from photographs"));
  painter.setPen(QColor(96, 128, 176));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  return picture;
}

CSplashWindow::CSplashWindow(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(Picture()),
      owner_(owner) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(picture_.size());
  setCursor(Qt::ArrowCursor);
  // Centred over a visible owner, otherwise on the screen's work area.
  QRect area;
  if (owner != nullptr && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // On a work area of 1920 x 1080 at the origin the centres are (959, 539) and (199, 149), so the
  // window goes to (760, 390). With neither a visible owner nor a screen it is not moved.
  if (!area.isNull()) move(area.center() - rect().center());
  timer_.start(kTimeoutMs, this);
  qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow() {
  qApp->removeEventFilter(this);
  // The owner deletes the splash as its child if it goes first, and the pointer must not outlive
  // it. After HideSplash the pointer may already name a newer splash, which has to stay.
  if (current == this) current = nullptr;
}

void CSplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void CSplashWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) {
    timer_.stop();
    HideSplash();
  }
}

// The first key or button press anywhere, in a client area or on a window frame, only hides the
// splash. A shortcut is taken too: its override event is accepted so no command runs.
bool CSplashWindow::eventFilter(QObject*, QEvent* event) {
  if (current != this) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // The splash stays up here, so that the key press that follows still finds it and is
      // swallowed too.
      event->accept();
      return true;
    case QEvent::KeyPress:
      HideSplash();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
      const auto button = static_cast<QMouseEvent*>(event)->button();
      if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) {
        // Other buttons, such as side buttons, reach their target and leave the splash up.
        return false;
      }
      HideSplash();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace korvanel

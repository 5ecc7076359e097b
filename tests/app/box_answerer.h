// Answers the program's own message boxes as they come up (tests that run with the real
// dialogs), and records each: its texts, its height and the height of the screen it is on.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <vector>

namespace korvanel::test {

class BoxAnswerer {
 public:
  struct Seen {
    QString title, text, details;
    int height = 0;        // the whole window, frame included
    int screenHeight = 0;  // available to windows
    bool checkBox = false;
  };
  // Picks the button to press (the box's default one when it returns null); it may also tick the
  // box's check box.
  using Decide = std::function<QAbstractButton*(QMessageBox&)>;

  explicit BoxAnswerer(Decide decide = {}) : decide_(std::move(decide)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  void SetDecide(Decide decide) { decide_ = std::move(decide); }

  std::vector<Seen> seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    Seen s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.details = box->detailedText();
    s.height = box->frameGeometry().height();
    s.screenHeight = box->screen()->availableGeometry().height();
    s.checkBox = box->checkBox() != nullptr;
    seen.push_back(s);
    QAbstractButton* button = decide_ ? decide_(*box) : nullptr;
    if (button == nullptr) button = box->defaultButton();
    if (button == nullptr) button = box->buttons().value(0);
    button->click();
  }

  Decide decide_;
  QTimer timer_;
};

}  // namespace korvanel::test

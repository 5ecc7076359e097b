// A document window inside the main window: one view of one project. Its caption is set by the
// project (window titles name the photograph and zoom), not composed from the document title; a
// close request goes to whoever decides about it (the photograph removal question, the save
// question of the project's last window).
#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <string>

#include "framework/command_target.h"
#include "framework/document.h"

namespace korvanel {

class CChildFrame : public QMdiSubWindow, public Frame, public CommandTarget {
  Q_OBJECT

 public:
  // Takes the view's widget as its own; the view must be that widget.
  CChildFrame(View& view, QWidget& widget, QWidget* parent = nullptr);
  ~CChildFrame() override;

  View* view() const { return view_; }
  // The view leaves its document and this frame; the frame then shows nothing of the project.
  void DetachView();

  void SetTitle(const std::string& title) override;
  // Shown in place of the project's name at the start of the title (the name with its folder,
  // while another open project has the same name); empty for the name itself.
  void SetProjectLabel(const QString& label);

  // Decides a close request; the frame itself never closes on its own.
  void SetCloseHandler(std::function<void(CChildFrame&)> handler) {
    closeHandler_ = std::move(handler);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowTitle();

  View* view_;
  std::function<void(CChildFrame&)> closeHandler_;
  std::string title_;
  QString projectLabel_;
};

}  // namespace korvanel

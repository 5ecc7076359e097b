// The main window: the MDI area with the project windows, menu 128 or 129, the main toolbar with
// the zoom box, the tools toolbar, and the status bar with its message pane and the CAP, NUM and
// SCRL indicators. It answers the window, bar and help commands.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "framework/command_target.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QMdiArea;
class QMenu;
class QToolBar;

namespace korvanel {

class CZoomBox;
class CommandActions;
class QtWindowHost;
struct Services;

// What the main window asks of the application that owns it. The application makes its project
// windows and their services around the main window's MDI area, so the main window asks for them
// only once it is built.
class MainFrameHost {
 public:
  // A command of the menus and bars, run through the routing chain; its state for them.
  virtual void ExecuteCommand(int id) = 0;
  virtual CommandState QueryCommand(int id) = 0;
  virtual QtWindowHost& windows() const = 0;
  virtual const Services& services() const = 0;
  // The main window is closing: every project closes, each asking about its unsaved changes, and
  // the recent files are saved. False when a project stays open and the program goes on.
  virtual bool CloseForExit() = 0;

 protected:
  ~MainFrameHost() = default;
};

inline constexpr const char* kIdleMessage = "For Help, press F1";

class CMainFrame : public QMainWindow, public CommandTarget {
  Q_OBJECT

 public:
  explicit CMainFrame(MainFrameHost& app);
  ~CMainFrame() override;

  QMdiArea& mdiArea() const { return *mdiArea_; }
  CZoomBox& zoomBox() const { return *zoomBox_; }
  CommandActions& actions() const { return *actions_; }
  QToolBar& mainToolbar() const { return *mainToolbar_; }
  QToolBar& toolsToolbar() const { return *toolsToolbar_; }
  QLabel& messagePane() const { return *messagePane_; }
  // The photograph's pixel under the mouse, "x, y"; empty while the mouse is off every photograph.
  QLabel& pixelPane() const { return *pixelPane_; }
  void ShowPixel(std::optional<QPoint> pixel);
  // CAP, NUM, SCRL; each shows its text while its lock is on.
  QLabel& indicator(int k) const { return *indicators_[k]; }

  void SetMessage(const QString& text);
  // The progress bar and its Stop button on the status bar, while a calculation runs.
  void ShowProgress(int done, int total, const std::function<void()>& stop);
  void HideProgress();
  QProgressBar& progressBar() const { return *progressBar_; }
  QPushButton& stopButton() const { return *stopButton_; }
  // Menu 129 while a project window is active, 128 otherwise.
  void ShowProjectMenu(bool project);
  bool showingProjectMenu() const { return showingProjectMenu_; }
  const std::vector<QMenu*>& menus(bool project) const {
    return project ? projectMenus_ : mainMenus_;
  }
  void UpdateIndicators();

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateBars();
  void FillWindowMenu(QMenu& menu);
  void ArrangeIcons();
  void NewWindow();
  void CloseActiveWindow();

  MainFrameHost& app_;
  QMdiArea* mdiArea_ = nullptr;
  CommandActions* actions_ = nullptr;
  CZoomBox* zoomBox_ = nullptr;
  QToolBar* mainToolbar_ = nullptr;
  QToolBar* toolsToolbar_ = nullptr;
  QLabel* messagePane_ = nullptr;
  QLabel* pixelPane_ = nullptr;
  QLabel* indicators_[3] = {};
  QProgressBar* progressBar_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  std::function<void()> stop_;
  std::vector<QMenu*> mainMenus_;
  std::vector<QMenu*> projectMenus_;
  std::vector<QAction*> windowEntries_;
  bool showingProjectMenu_ = false;
  QTimer indicatorTimer_;
};

}  // namespace korvanel

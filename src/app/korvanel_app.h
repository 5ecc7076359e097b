// The application object: start-up, the services every project relies on, the routing of
// commands (active view, its project, the active window, the main window, the application) and
// the idle refresh of command states. It answers New, Open, the recent files, Print Setup, About
// and Exit.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/qt_services.h"
#include "framework/command_target.h"
#include "framework/recent_files.h"
#include "framework/services.h"

namespace korvanel {

class CChildFrame;
class CKorvanelDoc;
class CKorvanelView;
class DocumentCommands;
class ControlPointsWindow;
class PointQualityList;
class ProjectManager;
class Prompts;
class QtPrompts;
class QtWindowHost;

struct AppOptions {
  // Tests answer the questions themselves; null uses the real dialogs.
  Prompts* prompts = nullptr;
};

class CKorvanelApp : public QObject, public CommandTarget, public MainFrameHost {
  Q_OBJECT

 public:
  explicit CKorvanelApp(AppOptions options = {});
  ~CKorvanelApp() override;

  // Start-up: settings, the image window template, the main window (shown), the splash and the
  // project named on the command line ("korvanel [--no-splash] [PROJECT.kpf]"). False when
  // start-up failed and the program is to end.
  bool InitInstance(const QStringList& arguments);

  CMainFrame& mainFrame() const { return *mainFrame_; }
  QtWindowHost& windows() const override { return *windows_; }
  ProjectManager& projects() const { return *projects_; }
  const Services& services() const override { return *services_; }
  RecentFiles& recentFiles() { return recentFiles_; }
  StatusBarText& statusText() { return status_; }

  // The routing chain of the active window; entries are null where there is nothing.
  std::array<CommandTarget*, 6> CommandChain();
  // Runs a command through the chain; memory exhaustion is reported, never propagated.
  void ExecuteCommand(int id) override;
  CommandState QueryCommand(int id) override;
  // The active image view of the active window, or null.
  CKorvanelView* ActiveImageView() const;
  // The project of the active window, or null.
  CKorvanelDoc* ActiveDocument() const;
  // The point-quality dock; null until the command first opened it.
  PointQualityList* pointQualityList() const { return pointQuality_; }
  // The Control Points window; null until the command first opened it.
  ControlPointsWindow* controlPointsWindow() const { return controlPoints_; }

  // The image window's menu while it is open, else null.
  QMenu* imageMenu() const { return imageMenu_; }

  // Idle work: command states, menu 128 or 129, window title, zoom box state, recent files.
  void OnIdle();

  bool CloseForExit() override;

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 private:
  void CreateMainFrame();
  void FrameCreated(CChildFrame& frame);
  void ZoomEntered(double zoom);
  void ZoomListClosed(int index);
  void ShowAbout();
  void OpenRecentFile(int index);
  void TogglePointQuality();
  void ShowImageMenu(QPoint global);
  void CreatePointQuality();
  // The main window's size, place, maximised state, bars and docks as the last exit left them.
  void RestoreWindowState();
  void SaveWindowState();
  void ToggleControlPoints();
  // Shows `dock` for the active project, or hides it when it is showing; `make` creates and docks
  // it the first time.
  template <class Dock, class Make>
  void ToggleDock(Dock*& dock, Make&& make);

  std::unique_ptr<QtPrompts> qtPrompts_;
  Prompts* prompts_ = nullptr;
  StatusBarText status_;
  OverrideWaitCursor wait_;
  QtMessagePump pump_;
  EventLoopRunLater later_;
  RecentFiles recentFiles_{4};
  std::unique_ptr<CMainFrame> mainFrame_;
  std::unique_ptr<QtWindowHost> windows_;
  std::optional<Services> services_;
  std::unique_ptr<ProjectManager> projects_;
  std::unique_ptr<DocumentCommands> documentCommands_;
  PointQualityList* pointQuality_ = nullptr;      // owned by the main window
  ControlPointsWindow* controlPoints_ = nullptr;  // owned by the main window
  QPointer<QMenu> imageMenu_;
  QString lastTitle_;
  bool idleRunning_ = false;
};

}  // namespace korvanel

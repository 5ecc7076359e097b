/*
 * Builds the main window and the objects around it, ties them together with callbacks, and routes
 * each command id to whatever is active. ExecuteCommand and QueryCommand both take a fresh chain
 * from CommandChain, running from the active view to this object, so no target is remembered
 * between commands. OnIdle then brings titles, menus, the zoom box and the docked lists into line
 * with the active window. InitInstance has to run first, because it creates nearly everything the
 * other methods use; CloseForExit saves the settings once all projects are closed.
 */
#include "app/korvanel_app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageSetupDialog>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/command_table.h"
#include "app/document_commands.h"
#include "app/main_frame.h"
#include "app/project_manager.h"
#include "app/qt_prompts.h"
#include "app/qt_window_host.h"
#include "app/splash_window.h"
#include "app/target_commands.h"
#include "app/zoom_box.h"
#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "model/korvanel_doc.h"
#include "views/control_points_window.h"
#include "views/editing_tool_set.h"
#include "views/korvanel_view.h"
#include "views/point_quality_list.h"
#include "views/print_support.h"
#include "views/table_view.h"
#include "views/view3d.h"

namespace korvanel {

CKorvanelApp::CKorvanelApp(AppOptions options) {
  if (options.prompts != nullptr) {
    prompts_ = options.prompts;
  } else {
    // A callback and not a window, because the main window does not exist yet. A message during a
    // failed start may therefore get a null parent.
    qtPrompts_ = std::make_unique<QtPrompts>([this]() -> QWidget* {
      if (QWidget* active = QApplication::activeWindow()) return active;
      return mainFrame_.get();
    });
    prompts_ = qtPrompts_.get();
  }
}

CKorvanelApp::~CKorvanelApp() {
  CSplashWindow::HideSplash();
  // The projects go while the window host and the main window they were built on still exist. The
  // host in turn goes before the main window, whose MDI area it was given.
  projects_.reset();
  documentCommands_.reset();
  windows_.reset();
  mainFrame_.reset();
  // Frames closed last are deleted through the event loop, which may not run again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns false only when memory runs out; a project that fails to open still counts as a
// successful start. The recent files are loaded before CreateMainFrame, which puts them in the
// menu.
bool CKorvanelApp::InitInstance(const QStringList& arguments) {
  bool splash = true;
  QString project;
  // Argument 0 is the program itself. The first argument without a leading "--" is the project;
  // further ones and unknown options are ignored, so "--no-splash a b" opens a without the splash.
  for (qsizetype k = 1; k < arguments.size(); ++k) {
    const QString& argument = arguments[k];
    if (argument == QLatin1String("--no-splash")) {
      splash = false;
    } else if (project.isEmpty() && !argument.startsWith(QLatin1String("--"))) {
      project = argument;
    }
  }
  try {
    CSplashWindow::EnableSplash(splash);
    LoadRecentFiles(recentFiles_);
    CreateMainFrame();
    RestoreWindowState();
    // The project windows are tiled and fitted while the project opens, so the main window has
    // its real size first.
    mainFrame_->show();
    CSplashWindow::ShowSplash(mainFrame_.get());
    // A project that does not open leaves the window without one, as File > Open does.
    if (!project.isEmpty()) projects_->OpenProject(QFile::encodeName(project).toStdString());
    // A first pass by hand, so that the title, menus and button states are right before the event
    // loop first waits.
    OnIdle();
    return true;
  } catch (const std::bad_alloc&) {
    prompts_->Message(kOutOfMemoryMessage);
    return false;
  }
}

void CKorvanelApp::CreateMainFrame() {
  // The order of these five objects is fixed: the host needs the MDI area, the services need the
  // host, the project manager needs both, and the document commands need the manager.
  mainFrame_ = std::make_unique<CMainFrame>(*this);
  windows_ = std::make_unique<QtWindowHost>(mainFrame_->mdiArea());
  services_.emplace(Services{*prompts_, *windows_, pump_, status_, recentFiles_, wait_, later_});
  projects_ = std::make_unique<ProjectManager>(*services_, *windows_);
  documentCommands_ = std::make_unique<DocumentCommands>(*projects_, *windows_, mainFrame_.get());

  windows_->SetViewFactory(ViewKind::Image, [] {
    auto* view = new CKorvanelView;
    // Every image view gets a tool set of its own, so a tool's state is not shared between
    // windows.
    view->SetTool(std::make_unique<EditingToolSet>());
    return QtWindowHost::NewView{view, view};
  });
  // Registering the table and 3D factories is also what lets DocumentCommands offer the commands
  // for these windows, since it asks HasViewFactory first.
  windows_->SetViewFactory(ViewKind::Table, [] {
    // release gives up ownership, so whoever receives the NewView has to take the view over.
    auto* view = MakeTableView().release();
    return QtWindowHost::NewView{view, view};
  });
  windows_->SetViewFactory(ViewKind::ThreeD, [] {
    auto* view = Make3DView().release();
    return QtWindowHost::NewView{view, view};
  });
  windows_->SetFrameCreated([this](CChildFrame& frame) { FrameCreated(frame); });
  windows_->SetCloseHandler([this](CChildFrame& frame) { projects_->RequestCloseFrame(frame); });
  // No guidance is the idle text, not an empty pane.
  status_.SetSink([this](const QString& text) {
    mainFrame_->SetMessage(text.isEmpty() ? QString::fromLatin1(kIdleMessage) : text);
  });
  status_.SetProgressSink(
      [this](int done, int total, const std::function<void()>& stop) {
        mainFrame_->ShowProgress(done, total, stop);
      },
      [this] { mainFrame_->HideProgress(); });
  pump_.SetIdle([this] { OnIdle(); });
  mainFrame_->actions().SetRecentFiles(recentFiles_.entries());

  CZoomBox& zoomBox = mainFrame_->zoomBox();
  connect(&zoomBox, &CZoomBox::zoomEntered, this, &CKorvanelApp::ZoomEntered);
  connect(&zoomBox, &CZoomBox::listClosed, this, &CKorvanelApp::ZoomListClosed);
  connect(&mainFrame_->mdiArea(), &QMdiArea::subWindowActivated, this, [this] { OnIdle(); });
  // Idle time: the event loop has nothing left to do and is about to wait.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    // aboutToBlock comes before every wait. A pass that posted a new event each time would keep
    // the loop from sleeping, which is why OnIdle compares the title, the zoom text and the
    // modified flag before setting them.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CKorvanelApp::OnIdle);
  }
}

// Runs for each new project window, but only image views have a zoom, a pixel readout and a
// context menu to connect. Qt drops these connections when either end is destroyed.
void CKorvanelApp::FrameCreated(CChildFrame& frame) {
  frame.setWindowIcon(ProgramIcon());
  if (auto* view = dynamic_cast<CKorvanelView*>(frame.view())) {
    connect(view, &CKorvanelView::focusGained, &mainFrame_->zoomBox(), &CZoomBox::ShowZoom);
    connect(view, &CKorvanelView::pixelUnderMouse, mainFrame_.get(), &CMainFrame::ShowPixel);
    connect(view, &CKorvanelView::menuRequested, this, &CKorvanelApp::ShowImageMenu);
  }
}

// The tools, Delete, and the model settings for what is selected: the scale and the axes along a
// selected line, the origin at a selected point.
void CKorvanelApp::ShowImageMenu(QPoint global) {
  static constexpr int kToolCommands[] = {cmd::kPickTool,    cmd::kPointTool,     cmd::kLineTool,
                                          cmd::kPolygonTool, cmd::kReferenceTool, cmd::kZoomTool,
                                          cmd::kMeasureTool};
  CKorvanelView* view = ActiveImageView();
  CKorvanelDoc* doc = ActiveDocument();
  if (view == nullptr || doc == nullptr) return;
  std::vector<int> settings;
  // The entries depend on the selection: a line adds four, a point adds one, both together add
  // five. With neither, the list stays empty and the second separator is left out.
  if (view->selection().lines.Any(doc->lineCount)) {
    settings = {cmd::kSetScale, cmd::kSetXAxis, cmd::kSetYAxis, cmd::kSetZAxis};
  }
  if (view->selection().points.Any(doc->highestPointNumber)) settings.push_back(cmd::kSetOrigin);

  CommandActions& actions = mainFrame_->actions();
  // The menu shares its actions with the rest of the window, so their enabled and checked states
  // are brought up to date before it appears.
  actions.Refresh();
  delete imageMenu_;
  imageMenu_ = new QMenu(mainFrame_.get());
  imageMenu_->setAttribute(Qt::WA_DeleteOnClose);
  for (int id : kToolCommands) imageMenu_->addAction(actions.Action(id));
  imageMenu_->addSeparator();
  imageMenu_->addAction(actions.Action(cmd::kDelete));
  if (!settings.empty()) imageMenu_->addSeparator();
  for (int id : settings) imageMenu_->addAction(actions.Action(id));
  // popup returns at once, so the menu has to outlive this call and cannot be a local object.
  imageMenu_->popup(global);
}

// Lists the targets in the order they are offered a command: view, document, document commands,
// frame, main window, application. Without an active project window the first four are null, and
// the routing has to cope with that. The host and the document commands are tested because
// CMainFrame is given this object before either exists.
std::array<CommandTarget*, 6> CKorvanelApp::CommandChain() {
  CChildFrame* frame = windows_ ? windows_->ActiveFrame() : nullptr;
  View* view = frame != nullptr ? frame->view() : nullptr;
  auto* doc = view != nullptr ? dynamic_cast<CKorvanelDoc*>(view->GetDocument()) : nullptr;
  // Set anew for every chain, and to null when no project is active, so the document commands do
  // not keep working on a project that was active earlier.
  if (documentCommands_) documentCommands_->SetDocument(doc);
  CommandTarget* documentCommands = doc != nullptr ? documentCommands_.get() : nullptr;
  return {view, doc, documentCommands, frame, mainFrame_.get(), this};
}

void CKorvanelApp::ExecuteCommand(int id) {
  GuardOutOfMemory(*prompts_, [&] {
    const std::array<CommandTarget*, 6> chain = CommandChain();
    RouteCommand(chain, id);
    // A calculation (or undoing marks) changes the figures of the list. The project may have been
    // closed while it ran, so the list is given the active project afresh, not the one it had.
    const bool refigured = id == cmd::kCalculate || id == cmd::kCalculateToolbar ||
                           id == cmd::kResetCalculation || id == cmd::kUndo;
    if (refigured && pointQuality_ != nullptr && pointQuality_->isVisible()) {
      pointQuality_->ShowDocument(ActiveDocument());
    }
    if ((refigured || id == cmd::kRedo) && controlPoints_ != nullptr && controlPoints_->isVisible())
      controlPoints_->ShowDocument(ActiveDocument());
  });
  // Shows the effect of the command at once instead of at the next wait of the event loop.
  if (mainFrame_) OnIdle();
}

// Asks the same chain that ExecuteCommand uses, so a command's state is sought in the order in
// which the command itself would be offered.
CommandState CKorvanelApp::QueryCommand(int id) {
  const std::array<CommandTarget*, 6> chain = CommandChain();
  return RouteUpdateCommand(chain, id);
}

// Null also when a table or 3D window is active. ActiveDocument below accepts any kind of view, so
// there can be an active project without an active image view.
CKorvanelView* CKorvanelApp::ActiveImageView() const {
  return windows_ ? dynamic_cast<CKorvanelView*>(windows_->ActiveView()) : nullptr;
}

CKorvanelDoc* CKorvanelApp::ActiveDocument() const {
  View* view = windows_ ? windows_->ActiveView() : nullptr;
  return view != nullptr ? dynamic_cast<CKorvanelDoc*>(view->GetDocument()) : nullptr;
}

namespace {
constexpr const char* kGeometryKey = "geometry";
constexpr const char* kStateKey = "state";
constexpr const char* kPointQualityKey = "pointQuality";
}  // namespace

// Makes the dock but neither fills nor shows it; that is left to the caller. It must run only
// while pointQuality_ is null, or a second dock would be added. The main window owns the dock.
void CKorvanelApp::CreatePointQuality() {
  pointQuality_ = new PointQualityList(mainFrame_.get());
  pointQuality_->SetActiveViewSource([this] { return ActiveImageView(); });
  mainFrame_->addDockWidget(Qt::RightDockWidgetArea, pointQuality_);
}

// The dock is made only when it is first asked for; one that was there at the last exit is made
// before the bars' layout is restored, which then places and shows it.
void CKorvanelApp::RestoreWindowState() {
  const QByteArray geometry = LoadWindowSetting(kGeometryKey);
  if (!geometry.isEmpty()) mainFrame_->restoreGeometry(geometry);
  const QByteArray state = LoadWindowSetting(kStateKey);
  if (state.isEmpty()) return;
  // restoreState can only place docks that already exist. The control points dock has no such key,
  // so it is not made here and waits until it is asked for.
  if (!LoadWindowSetting(kPointQualityKey).isEmpty()) {
    CreatePointQuality();
    pointQuality_->hide();
  }
  mainFrame_->restoreState(state);
}

void CKorvanelApp::SaveWindowState() {
  SaveWindowSetting(kGeometryKey, mainFrame_->saveGeometry());
  SaveWindowSetting(kStateKey, mainFrame_->saveState());
  // Records that the dock exists, not that it is visible; its visibility is part of the saved
  // state. The empty value replaces a "1" left by an earlier run.
  SaveWindowSetting(kPointQualityKey, pointQuality_ != nullptr ? QByteArray("1") : QByteArray());
}

// Three cases: a missing dock is made and shown, a visible one is hidden, and a hidden one is
// shown again. The active project is handed over before showing, because OnIdle updates only
// visible docks and a hidden one may still refer to a project closed in the meantime.
template <class Dock, class Make>
void CKorvanelApp::ToggleDock(Dock*& dock, Make&& make) {
  if (dock == nullptr) {
    dock = make();
  } else if (dock->isVisible()) {
    dock->hide();
    return;
  }
  dock->ShowDocument(ActiveDocument());
  dock->show();
}

void CKorvanelApp::TogglePointQuality() {
  ToggleDock(pointQuality_, [this] {
    // Already sets pointQuality_, the same variable ToggleDock then assigns, so the assignment
    // changes nothing.
    CreatePointQuality();
    return pointQuality_;
  });
}

void CKorvanelApp::ToggleControlPoints() {
  ToggleDock(controlPoints_, [this] {
    auto* window = new ControlPointsWindow(mainFrame_.get());
    mainFrame_->addDockWidget(Qt::RightDockWidgetArea, window);
    return window;
  });
}

// Reached from the event dispatcher, the pump, a change of active window, the end of a command and
// startup. It may run very often, and also in the middle of a long command, so it only compares
// and refreshes.
void CKorvanelApp::OnIdle() {
  // Updating a widget can lead back here, for instance through a window activation; the inner call
  // returns and the outer pass finishes the work. Without a main window there is nothing to
  // update.
  if (!mainFrame_ || idleRunning_) return;
  idleRunning_ = true;
  try {
    CChildFrame* frame = windows_->ActiveFrame();
    windows_->LabelProjects();
    mainFrame_->ShowProjectMenu(frame != nullptr);
    mainFrame_->actions().Refresh();
    mainFrame_->zoomBox().setEnabled(ActiveImageView() != nullptr);
    // The box shows the active photograph's zoom, from the start, unless the user is typing.
    if (CKorvanelView* view = ActiveImageView()) {
      CZoomBox& box = mainFrame_->zoomBox();
      // Rewriting the text while the box has the focus would wipe out what the user is entering.
      if (!box.hasFocus() && box.currentText() != ZoomText(view->zoom)) box.ShowZoom(view->zoom);
    }
    // The list follows the active project; a closed one is never looked at again.
    if (pointQuality_ != nullptr && pointQuality_->isVisible() &&
        pointQuality_->document() != ActiveDocument()) {
      pointQuality_->ShowDocument(ActiveDocument());
    }
    if (controlPoints_ != nullptr && controlPoints_->isVisible() &&
        controlPoints_->document() != ActiveDocument()) {
      controlPoints_->ShowDocument(ActiveDocument());
    }

    // "Korvanel - project" while a project window is active; a maximised window adds its own
    // caption, so the title is left to it then.
    // "[*]" shows as "*" while the project has unsaved changes.
    QString title = QString::fromLatin1(kAppName);
    const Document* active =
        frame != nullptr && frame->view() != nullptr ? frame->view()->GetDocument() : nullptr;
    if (active != nullptr) {
      title += QStringLiteral(" - ") + QString::fromStdString(active->GetTitle()) +
               QStringLiteral("[*]");
    }
    // lastTitle_ changes only when the title is really set. A title held back by a maximised
    // window therefore still differs later, and is set on the first pass after the window is
    // restored.
    if (title != lastTitle_ && (frame == nullptr || !frame->isMaximized())) {
      lastTitle_ = title;
      mainFrame_->setWindowTitle(title);
    }
    const bool modified = active != nullptr && active->IsModified();
    // Follows the title, since Qt shows the modified mark only where the title contains the
    // placeholder.
    if (mainFrame_->isWindowModified() != modified) mainFrame_->setWindowModified(modified);

    // The list is saved as soon as it changes, not just at exit, and the menu entries follow in
    // the same step.
    if (recentFiles_.changed()) {
      SaveRecentFiles(recentFiles_);
      mainFrame_->actions().SetRecentFiles(recentFiles_.entries());
    }
  } catch (const std::bad_alloc&) {
    // The next idle pass tries again; nothing may leave the event loop's idle hook.
  }
  // Also reached after the catch above; if the flag stayed set, every later pass would return at
  // once.
  idleRunning_ = false;
}

void CKorvanelApp::ZoomEntered(double zoom) {
  GuardOutOfMemory(*prompts_, [&] {
    CKorvanelView* view = ActiveImageView();
    if (view == nullptr) return;
    view->SetZoom(zoom);
    view->setFocus();
    // The zoom taken, which the view may have clamped, not the text typed.
    mainFrame_->zoomBox().ShowZoom(view->zoom);
  });
}

// An index that matches no choice leaves the zoom alone, but the view still gets the focus back
// and the box again shows the view's real zoom.
void CKorvanelApp::ZoomListClosed(int index) {
  GuardOutOfMemory(*prompts_, [&] {
    CKorvanelView* view = ActiveImageView();
    if (view == nullptr) return;
    static constexpr double kZooms[] = {0.25, 0.5, 1.0, 2.0, 4.0};
    if (index >= CZoomBox::k25 && index <= CZoomBox::k400) {
      // The index is used directly as a position in kZooms, so the constants from k25 to k400 must
      // count up from 0 in the order of the array. Index 3, for example, sets a zoom of 2.0.
      view->SetZoom(kZooms[index]);
    } else if (index == CZoomBox::kToFit) {
      view->ZoomToFit();
    } else if (index == CZoomBox::kFitAll) {
      if (CKorvanelDoc* doc = view->GetDocument()) doc->FitImageViews();
    }
    view->setFocus();
    // A view that has the focus already does not get it again; the box shows its zoom anyway.
    mainFrame_->zoomBox().ShowZoom(view->zoom);
  });
}

void CKorvanelApp::ShowAbout() {
  QDialog dialog(mainFrame_.get());
  dialog.setWindowTitle(QStringLiteral("About Korvanel"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* picture = new QLabel(&dialog);
  picture->setPixmap(QPixmap::fromImage(CSplashWindow::Picture()));
  layout->addWidget(picture);
  layout->addWidget(new QLabel(
      QStringLiteral("Korvanel Version %1\nCopyright (C) Brenvik").arg(KORVANEL_VERSION), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

void CKorvanelApp::OpenRecentFile(int index) {
  // A copy of the entries, and below a copy of the path: opening a project may change the list,
  // and Remove goes by path, not by position.
  const std::vector<std::string> entries = recentFiles_.entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  const std::string path = entries[index];
  // A project that cannot be opened any more leaves the list.
  if (projects_->OpenProject(path) == nullptr) recentFiles_.Remove(path);
}

// True only when every project has been closed. If that is refused or memory runs out, nothing is
// saved and the result is false. The main window must still exist, because its geometry and layout
// are read here.
bool CKorvanelApp::CloseForExit() {
  bool closed = false;
  try {
    closed = projects_->CloseAllProjects();
  } catch (const std::bad_alloc&) {
    services_->prompts.Message(kOutOfMemoryMessage);
  }
  if (closed) {
    SaveRecentFiles(recentFiles_);
    SaveWindowState();
  }
  return closed;
}

bool CKorvanelApp::OnCommand(int id) {
  if (id >= cmd::kRecentFile1 && id < cmd::kRecentFile1 + cmd::kRecentFileCount) {
    // The ids are consecutive, so the difference is the position in the list: 57618 - 57616 = 2
    // opens the third entry.
    OpenRecentFile(id - cmd::kRecentFile1);
    return true;
  }
  switch (id) {
    case cmd::kFileNew:
      projects_->NewProject();
      return true;
    case cmd::kFileOpen:
      projects_->OpenProjectWithDialog();
      return true;
    case cmd::kPrintSetup: {
      // The dialog works on the shared printer itself, so what is chosen here stays in force for
      // later uses of that printer.
      QPageSetupDialog dialog(&SharedPrinter(), mainFrame_.get());
      dialog.exec();
      return true;
    }
    case cmd::kAbout:
      ShowAbout();
      return true;
    case cmd::kPrintTargets:
      PrintTargetsCommand(services_->prompts, mainFrame_.get());
      return true;
    case cmd::kAppExit:
      // Goes through the window's close event, which can still refuse, instead of ending the event
      // loop directly.
      mainFrame_->close();
      return true;
    case cmd::kPointQuality:
      // Without a project the command is declined, so no empty dock is made.
      if (ActiveDocument() == nullptr) return false;
      TogglePointQuality();
      return true;
    case cmd::kControlPoints:
      if (ActiveDocument() == nullptr) return false;
      ToggleControlPoints();
      return true;
    default:
      return false;
  }
}

bool CKorvanelApp::OnUpdateCommand(int id, CommandState& state) {
  if (id >= cmd::kRecentFile1 && id < cmd::kRecentFile1 + cmd::kRecentFileCount) {
    // With three recent files, 57618 is enabled (2 < 3) and 57619 is not (3 < 3 fails).
    state.enabled = id - cmd::kRecentFile1 < static_cast<int>(recentFiles_.entries().size());
    return true;
  }
  switch (id) {
    case cmd::kFileNew:
    case cmd::kFileOpen:
    case cmd::kPrintSetup:
    case cmd::kPrintTargets:
    case cmd::kAbout:
    case cmd::kAppExit:
      state.enabled = true;
      return true;
    case cmd::kPointQuality:
      state.enabled = ActiveDocument() != nullptr;
      // Independent of enabled: a dock left open after the last project closes stays checked while
      // its command is greyed.
      state.checked = pointQuality_ != nullptr && pointQuality_->isVisible();
      return true;
    case cmd::kControlPoints:
      state.enabled = ActiveDocument() != nullptr;
      state.checked = controlPoints_ != nullptr && controlPoints_->isVisible();
      return true;
    default:
      return false;
  }
}

}  // namespace korvanel

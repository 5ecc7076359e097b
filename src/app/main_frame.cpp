/*
 * Builds the main window around an MDI area and carries out the window, bar and help commands. A
 * click on a menu or bar goes through CommandActions to the host's ExecuteCommand, and the routing
 * may bring it back to OnCommand; states take the same way through QueryCommand to
 * OnUpdateCommand, so both switches have to know the same ids. The window list is asked from the
 * host afresh each time, and no frame is remembered between commands apart from the entries of the
 * Window menu. A timer keeps the keyboard indicators current.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWhatsThis>

#include "app/app_icons.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/command_table.h"
#include "app/help.h"
#include "app/keyboard_locks.h"
#include "app/qt_window_host.h"
#include "app/splash_window.h"
#include "app/zoom_box.h"
#include "framework/command_ids.h"
#include "framework/document.h"
#include "framework/prompts.h"
#include "framework/services.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// The order must match the array of lock states in UpdateIndicators: one index picks the text, the
// label and the state.
constexpr const char* kIndicatorTexts[3] = {"CAP", "NUM", "SCRL"};

}  // namespace

// The order matters: the menus and bars are filled through actions_, so it is made before them.
// The host's windows and services are not touched here, only inside handlers that run later.
CMainFrame::CMainFrame(MainFrameHost& app) : app_(app) {
  setWindowTitle(QString::fromLatin1(kAppName));
  setWindowIcon(ProgramIcon());
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  actions_ = new CommandActions(
      *this, [this](int id) { app_.ExecuteCommand(id); },
      [this](int id) { return app_.QueryCommand(id); });
  mainMenus_ = actions_->BuildMenus(MainMenu());
  projectMenus_ = actions_->BuildMenus(ProjectMenu());
  // The Window menu is found by its title, ampersand included. A changed title in the menu table
  // would leave it without its list of open windows.
  for (QMenu* menu : projectMenus_) {
    if (menu->title() == QLatin1String("&Window")) {
      connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowMenu(*menu); });
    }
  }
  connect(actions_, &CommandActions::menuHidden, this,
          [this] { SetMessage(QString::fromLatin1(kIdleMessage)); });
  // ShowProjectMenu returns at once when the wanted menu is already marked as showing. Setting the
  // flag to the opposite first makes the call fill the menu bar, which is still empty.
  showingProjectMenu_ = true;
  ShowProjectMenu(false);

  // A window the size of most of the screen, centred on it.
  QSize size(1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On a free area of 1280 x 800 the limit is 1152 x 720, so the window becomes 1024 x 720; on a
    // larger screen it stays 1024 x 768.
    size = size.boundedTo(area.size() * 9 / 10);
    resize(size);
    // rect() starts at 0, 0 and already has the new size, so its centre is the distance from the
    // corner to the middle. The resize has to come first.
    move(area.center() - rect().center());
  } else {
    resize(size);
  }
  CreateBars();
  // The locks are polled four times a second instead of being followed through key events.
  indicatorTimer_.setInterval(250);
  connect(&indicatorTimer_, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
  indicatorTimer_.start();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateBars() {
  mainToolbar_ = new QToolBar(QStringLiteral("Standard"), this);
  // QMainWindow recognises a bar by its object name when it saves and restores a layout, so a new
  // name would lose the bar's stored place.
  mainToolbar_->setObjectName(QStringLiteral("mainToolbar"));
  mainToolbar_->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  mainToolbar_->setIconSize(QSize(16, 16));
  zoomBox_ = new CZoomBox(mainToolbar_);
  zoomBox_->setStatusTip(QStringLiteral("Change the zoom settings"));
  zoomBox_->setToolTip(QStringLiteral("Zoom"));
  actions_->FillToolbar(*mainToolbar_, MainToolbar(), zoomBox_);
  addToolBar(Qt::TopToolBarArea, mainToolbar_);

  toolsToolbar_ = new QToolBar(QStringLiteral("Tools"), this);
  toolsToolbar_->setObjectName(QStringLiteral("toolsToolbar"));
  toolsToolbar_->setAllowedAreas(Qt::AllToolBarAreas);
  toolsToolbar_->setIconSize(QSize(16, 16));
  actions_->FillToolbar(*toolsToolbar_, ToolsToolbar(), nullptr);
  addToolBar(Qt::LeftToolBarArea, toolsToolbar_);

  messagePane_ = new QLabel(QString::fromLatin1(kIdleMessage), this);
  statusBar()->addWidget(messagePane_, 1);
  pixelPane_ = new QLabel(this);
  pixelPane_->setAlignment(Qt::AlignCenter);
  // Room for two five-digit coordinates and 12 pixels more is kept, so the status bar does not
  // shift while the mouse moves over a photograph.
  pixelPane_->setMinimumWidth(
      pixelPane_->fontMetrics().horizontalAdvance(QStringLiteral("00000, 00000")) + 12);
  pixelPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar()->addPermanentWidget(pixelPane_);
  progressBar_ = new QProgressBar(this);
  progressBar_->setMaximumWidth(160);
  progressBar_->setTextVisible(false);
  progressBar_->hide();
  statusBar()->addPermanentWidget(progressBar_);
  stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
  stopButton_->setToolTip(QStringLiteral("Stop the calculation"));
  stopButton_->hide();
  // stop_ is looked up at the click, so this one connection serves every calculation, and a click
  // while no callback is set does nothing.
  connect(stopButton_, &QPushButton::clicked, this, [this] {
    if (stop_) stop_();
  });
  statusBar()->addPermanentWidget(stopButton_);
  for (int k = 0; k < 3; ++k) {
    indicators_[k] = new QLabel(this);
    indicators_[k]->setAlignment(Qt::AlignCenter);
    // The width comes from the text the label can show, so the pane keeps its place while its lock
    // is off and the label is empty.
    indicators_[k]->setMinimumWidth(
        indicators_[k]->fontMetrics().horizontalAdvance(QString::fromLatin1(kIndicatorTexts[k])) +
        12);
    indicators_[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(indicators_[k]);
  }
  UpdateIndicators();
}

void CMainFrame::SetMessage(const QString& text) {
  // A temporary message, such as a status tip, covers the ordinary widgets of a QStatusBar.
  // Without this call it could hide the new text.
  statusBar()->clearMessage();
  messagePane_->setText(text);
}

void CMainFrame::ShowPixel(std::optional<QPoint> pixel) {
  const QString text = pixel ? QStringLiteral("%1, %2").arg(pixel->x()).arg(pixel->y()) : QString();
  if (pixelPane_->text() != text) pixelPane_->setText(text);
}

void CMainFrame::ShowProgress(int done, int total, const std::function<void()>& stop) {
  stop_ = stop;
  // The range goes first because QProgressBar ignores a value outside its current range. A total
  // of 0 gives the moving bar that shows work of unknown length.
  progressBar_->setRange(0, total);
  progressBar_->setValue(done);
  progressBar_->show();
  stopButton_->show();
}

void CMainFrame::HideProgress() {
  // Dropping the callback also releases whatever it captured.
  stop_ = nullptr;
  progressBar_->hide();
  stopButton_->hide();
}

void CMainFrame::ShowProjectMenu(bool project) {
  if (project == showingProjectMenu_) return;
  showingProjectMenu_ = project;
  // Only the entries leave the bar: a menu's action belongs to the menu itself, so the same QMenu
  // objects can be added again at the next change.
  menuBar()->clear();
  for (QMenu* menu : project ? projectMenus_ : mainMenus_) menuBar()->addMenu(menu);
}

void CMainFrame::UpdateIndicators() {
  const KeyboardLocks locks = ReadKeyboardLocks();
  const bool on[3] = {locks.capsLock, locks.numLock, locks.scrollLock};
  for (int k = 0; k < 3; ++k) {
    const QString text = on[k] ? QString::fromLatin1(kIndicatorTexts[k]) : QString();
    // This runs on every timer tick, so a label is touched only when its text changes.
    if (indicators_[k]->text() != text) indicators_[k]->setText(text);
  }
}

// The Window menu lists the open windows after its commands, the active one checked.
void CMainFrame::FillWindowMenu(QMenu& menu) {
  // The entries of the last opening are taken out at once but freed only when control returns to
  // the event loop.
  for (QAction* entry : windowEntries_) {
    menu.removeAction(entry);
    entry->deleteLater();
  }
  windowEntries_.clear();
  const std::vector<CChildFrame*> frames = app_.windows().Frames();
  if (frames.empty()) return;
  QAction* separator = menu.addSeparator();
  // The separator is remembered with the entries, or one more would pile up at each opening.
  windowEntries_.push_back(separator);
  CChildFrame* active = app_.windows().ActiveFrame();
  int number = 1;
  for (CChildFrame* frame : frames) {
    QString title = frame->windowTitle();
    // A first window titled "A&B" gives "&1 A&&B": the digit becomes the access key and the
    // title's own ampersand is shown as a character. The title is filled in last, so a "%1" inside
    // it is left alone.
    QAction* entry = menu.addAction(QStringLiteral("&%1 %2").arg(number++).arg(
        title.replace(QLatin1Char('&'), QStringLiteral("&&"))));
    entry->setCheckable(true);
    entry->setChecked(frame == active);
    // The captured pointer is compared with the windows open now before it is used, so an entry
    // whose window has gone in the meantime does nothing.
    connect(entry, &QAction::triggered, this, [this, frame] {
      for (CChildFrame* open : app_.windows().Frames()) {
        if (open == frame) app_.windows().ActivateFrame(*frame);
      }
    });
    windowEntries_.push_back(entry);
  }
}

void CMainFrame::ArrangeIcons() {
  // Minimised windows in a row along the bottom edge of the document area.
  int left = 0;
  const int bottom = mdiArea_->viewport()->height();
  for (CChildFrame* frame : app_.windows().Frames()) {
    if (!frame->isMinimized()) continue;
    const QSize size = frame->size();
    // In an area 600 high, two minimised windows of 160 x 30 go to 0, 570 and 160, 570.
    frame->move(left, bottom - size.height());
    left += size.width();
  }
}

// Photograph windows are numbered by their place among the project's photograph windows, so a
// second window onto a photograph would show the photograph after the last one (none), and
// closing it would offer to remove that photograph. Only tables and 3D viewers get another window.
namespace {
// Both the command and its enabled state ask this function, so the two cannot disagree.
bool NewWindowPossible(const View* view) {
  return view != nullptr && view->GetDocument() != nullptr && view->kind() != ViewKind::Image;
}
}  // namespace

void CMainFrame::NewWindow() {
  View* view = app_.windows().ActiveView();
  if (!NewWindowPossible(view)) return;
  Document* doc = view->GetDocument();
  if (!app_.windows().OpenWindow(*doc, view->kind())) {
    doc->prompts().Message(CKorvanelDoc::kNoWindowMessage);
  }
}

// As the window's close box: a photograph window asks before its photograph goes.
void CMainFrame::CloseActiveWindow() {
  if (CChildFrame* frame = app_.windows().ActiveFrame()) frame->close();
}

// False means the command is not one of this window's and the routing may try the next target.
bool CMainFrame::OnCommand(int id) {
  switch (id) {
    case cmd::kHelpTopics:
    case cmd::kHelp:
      OpenHelp(app_.services().prompts, *this);
      return true;
    case cmd::kContextHelp:
      QWhatsThis::enterWhatsThisMode();
      return true;
    case cmd::kTile:
      app_.windows().TileWindows();
      return true;
    case cmd::kWindowCascade:
      mdiArea_->cascadeSubWindows();
      return true;
    case cmd::kWindowArrange:
      ArrangeIcons();
      return true;
    case cmd::kWindowNew:
      NewWindow();
      return true;
    case cmd::kWindowClose:
      CloseActiveWindow();
      return true;
    case cmd::kViewToolbar:
      mainToolbar_->setVisible(!mainToolbar_->isVisible());
      return true;
    case cmd::kViewStatusBar:
      statusBar()->setVisible(!statusBar()->isVisible());
      return true;
    default:
      return false;
  }
}

bool CMainFrame::OnUpdateCommand(int id, CommandState& state) {
  switch (id) {
    case cmd::kHelpTopics:
    case cmd::kHelp:
    case cmd::kContextHelp:
      state.enabled = true;
      return true;
    case cmd::kTile:
    case cmd::kWindowCascade:
    case cmd::kWindowArrange:
    case cmd::kWindowClose:
      state.enabled = app_.windows().ActiveFrame() != nullptr;
      return true;
    case cmd::kWindowNew:
      state.enabled = NewWindowPossible(app_.windows().ActiveView());
      return true;
    case cmd::kViewToolbar:
      // isHidden() tells only whether the bar itself was hidden. isVisible() would also be false
      // while the main window is not shown, and the check mark would be lost.
      state.checked = !mainToolbar_->isHidden();
      return true;
    case cmd::kViewStatusBar:
      state.checked = !statusBar()->isHidden();
      return true;
    default:
      return false;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The splash goes before CloseForExit, which may put save questions on the screen.
  CSplashWindow::HideSplash();
  if (!app_.CloseForExit()) {
    // An ignored close event keeps the window open, as a project is still open.
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace korvanel

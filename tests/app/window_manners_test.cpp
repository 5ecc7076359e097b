// The main window between starts (its geometry, bars and docks; the recent files shared with
// another running Korvanel), the arrangement and titles of project windows, the status bar's
// guidance and pixel position, the keys, and the image window's menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <algorithm>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "app/command_table.h"
#include "app/qt_services.h"
#include "app/tile_layout.h"
#include "framework/command_ids.h"
#include "framework/recent_files.h"
#include "image/raster_image.h"
#include "model/view_hints.h"
#include "views/image_view_geometry.h"
#include "views/point_quality_list.h"
#include "views/table_view.h"

namespace korvanel::test {
namespace {

CKorvanelView* ImageView(CChildFrame* frame) {
  return dynamic_cast<CKorvanelView*>(frame->view());
}

std::string Pane(const CKorvanelApp& app) {
  return app.mainFrame().messagePane().text().toStdString();
}

// The zoom at which the view's photograph fills its window.
double FittedZoom(CKorvanelView& view) {
  const QSize client = view.maximumViewportSize();
  return FitZoom(client.width(), client.height(), view.Photograph()->width(),
                 view.Photograph()->height());
}

TEST_F(AppTest, TheMainWindowComesBackAsItWasLeft) {
  ASSERT_TRUE(StartWith(WriteProject(1)));
  CMainFrame& first = app->mainFrame();
  first.toolsToolbar().hide();
  app->ExecuteCommand(cmd::kPointQuality);
  ASSERT_NE(app->pointQualityList(), nullptr);
  first.addDockWidget(Qt::LeftDockWidgetArea, app->pointQualityList());
  first.setGeometry(40, 30, 700, 450);
  const QRect placed = first.geometry();
  ASSERT_TRUE(first.close());
  app.reset();

  keepRecentFiles = true;
  ASSERT_TRUE(Start());
  CMainFrame& second = app->mainFrame();
  EXPECT_EQ(second.geometry(), placed);
  EXPECT_FALSE(second.isMaximized());
  EXPECT_TRUE(second.toolsToolbar().isHidden());
  EXPECT_FALSE(second.mainToolbar().isHidden());
  ASSERT_NE(app->pointQualityList(), nullptr);
  EXPECT_TRUE(app->pointQualityList()->isVisible());
  EXPECT_EQ(second.dockWidgetArea(app->pointQualityList()), Qt::LeftDockWidgetArea);
  // The dock lists the project once one is open, and is not made twice by its command.
  ASSERT_NE(app->projects().OpenProject(File("t.kpf")), nullptr);
  app->OnIdle();
  EXPECT_EQ(app->pointQualityList()->document(), Project());
  PointQualityList* dock = app->pointQualityList();
  app->ExecuteCommand(cmd::kPointQuality);
  EXPECT_EQ(app->pointQualityList(), dock);
  EXPECT_FALSE(dock->isVisible());

  // Maximised, it starts maximised; the toolbar shown again stays shown.
  second.toolsToolbar().show();
  second.showMaximized();
  ASSERT_TRUE(second.close());
  app.reset();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->mainFrame().isMaximized());
  EXPECT_FALSE(app->mainFrame().toolsToolbar().isHidden());
  // The dock closed at the last exit stays closed.
  EXPECT_TRUE(app->pointQualityList() == nullptr || !app->pointQualityList()->isVisible());
}

// Another Korvanel writes its list while this one runs: each adds its projects to what the other
// left instead of writing its own list over it.
TEST_F(AppTest, TwoRunningInstancesKeepEachOthersRecentFiles) {
  const std::string path = WriteProject(1);
  ASSERT_TRUE(Start());
  RecentFiles other;
  LoadRecentFiles(other);
  other.Add("/elsewhere/b.kpf");
  SaveRecentFiles(other);

  ASSERT_NE(app->projects().OpenProject(path), nullptr);
  app->OnIdle();
  RecentFiles stored;
  LoadRecentFiles(stored);
  EXPECT_EQ(stored.entries(), (std::vector<std::string>{path, "/elsewhere/b.kpf"}));
  // This one's menu offers the other's project too.
  EXPECT_TRUE(app->mainFrame().actions().Action(cmd::kRecentFile1 + 1)->isVisible());

  other.Add("/elsewhere/c.kpf");
  SaveRecentFiles(other);
  EXPECT_EQ(other.entries(),
            (std::vector<std::string>{"/elsewhere/c.kpf", path, "/elsewhere/b.kpf"}));
  // Quitting writes the list again, with nothing of the other's lost.
  ASSERT_TRUE(app->mainFrame().close());
  LoadRecentFiles(stored);
  EXPECT_EQ(stored.entries(),
            (std::vector<std::string>{"/elsewhere/c.kpf", path, "/elsewhere/b.kpf"}));
}

TEST_F(AppTest, AddedPhotographsAreTiledAndFittedWithTheOthers) {
  ASSERT_TRUE(StartWith(WriteProject(1)));
  WriteBmp(File("q2.bmp"), 64, 48, 100);
  WriteBmp(File("q3.bmp"), 64, 48, 140);
  prompts.Push(std::vector<std::string>{File("q2.bmp"), File("q3.bmp")});
  app->ExecuteCommand(cmd::kAddImages);
  ASSERT_EQ(Frames().size(), 3u);
  const QSize area = app->mainFrame().mdiArea().viewport()->size();
  const std::vector<QRect> cells = TileCells(3, area.width(), area.height());
  for (CChildFrame* frame : Frames()) {
    CKorvanelView* view = ImageView(frame);
    EXPECT_EQ(frame->geometry(), cells[static_cast<std::size_t>(view->imageNumber - 1)])
        << view->imageNumber;
    EXPECT_DOUBLE_EQ(view->zoom, FittedZoom(*view)) << view->imageNumber;
  }
}

// Two projects of one file name in two folders: Tile arranges the active project's windows and
// fits each photograph to its tile; the titles tell the projects apart by their folders.
class TwoProjectsTest : public AppTest {
 protected:
  void OpenBoth() {
    first = WriteProject(2);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b")));
    second = File("b/t.kpf");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(first), QString::fromStdString(second)));
    ASSERT_TRUE(StartWith(first));
    ASSERT_NE(app->projects().OpenProject(second), nullptr);
    ASSERT_EQ(Frames().size(), 4u);
  }
  std::vector<CChildFrame*> FramesOf(const std::string& path) const {
    std::vector<CChildFrame*> frames;
    for (CChildFrame* frame : Frames()) {
      if (frame->view()->GetDocument()->GetPathName() == path) frames.push_back(frame);
    }
    return frames;
  }
  std::string first, second;
};

TEST_F(TwoProjectsTest, TileArrangesTheActiveProjectAndFitsItsPhotographs) {
  OpenBoth();
  const QRect aside(5, 5, 150, 120);
  for (CChildFrame* frame : FramesOf(second)) frame->setGeometry(aside);
  std::vector<CChildFrame*> mine = FramesOf(first);
  for (CChildFrame* frame : mine) ImageView(frame)->SetZoom(1.0);
  app->windows().ActivateFrame(*mine[1]);
  app->ExecuteCommand(cmd::kTile);

  const QSize area = app->mainFrame().mdiArea().viewport()->size();
  const std::vector<QRect> cells = TileCells(2, area.width(), area.height());
  for (CChildFrame* frame : mine) {
    CKorvanelView* view = ImageView(frame);
    EXPECT_EQ(frame->geometry(), cells[static_cast<std::size_t>(view->imageNumber - 1)]);
    EXPECT_NE(view->zoom, 1.0);
    EXPECT_DOUBLE_EQ(view->zoom, FittedZoom(*view));
  }
  for (CChildFrame* frame : FramesOf(second)) EXPECT_EQ(frame->geometry(), aside);
}

TEST_F(TwoProjectsTest, EqualNamesAddTheFolderToTheTitles) {
  OpenBoth();
  app->OnIdle();
  const QString folder = QDir(dir.path()).dirName();
  for (CChildFrame* frame : FramesOf(first)) {
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("t.kpf (%1) - p").arg(folder)))
        << frame->windowTitle().toStdString();
  }
  for (CChildFrame* frame : FramesOf(second)) {
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("t.kpf (b) - p")))
        << frame->windowTitle().toStdString();
  }
  // A zoom change keeps the folder in the title it rewrites.
  CKorvanelView* view = ImageView(FramesOf(second).front());
  view->SetZoom(2.0);
  EXPECT_TRUE(FramesOf(second).front()->windowTitle().startsWith(QStringLiteral("t.kpf (b) - p")));
  EXPECT_TRUE(FramesOf(second).front()->windowTitle().endsWith(QStringLiteral(" - 200%")));

  // Alone again, a project is its file name.
  app->ExecuteCommand(cmd::kFileClose);
  app->OnIdle();
  ASSERT_EQ(Frames().size(), 2u);
  for (const std::string& title : Titles()) EXPECT_EQ(title.rfind("t.kpf - p", 0), 0u) << title;
}

// A project of two photographs with points 1 and 2 marked on the first at (10, 12) and (40, 30).
class MarkedProjectTest : public AppTest {
 protected:
  void Open() {
    ASSERT_TRUE(StartWith(WriteProject(2)));
    doc = Project();
    doc->SetPoint(1, 2, 40, 30);
    doc->EndUserAction();
    for (CChildFrame* frame : Frames()) {
      if (ImageView(frame)->imageNumber == 1) view = ImageView(frame);
    }
    ASSERT_NE(view, nullptr);
    app->windows().ActivateFrame(*app->windows().FrameOf(view));
  }
  void Click(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, view->ImageToWindow(x, y));
  }
  CKorvanelDoc* doc = nullptr;
  CKorvanelView* view = nullptr;
};

TEST_F(MarkedProjectTest, TheStatusBarGuidesTheLinePolygonAndPickTools) {
  Open();
  app->ExecuteCommand(cmd::kLineTool);
  EXPECT_EQ(Pane(*app), "Click the point the line starts from");
  Click(10, 12);
  EXPECT_EQ(Pane(*app), "Click the point the line from point 1 goes to; right-click to end");
  Click(40, 30);
  EXPECT_EQ(doc->GetLineCount(), 1);
  EXPECT_EQ(Pane(*app), "Click the point the line from point 2 goes to; right-click to end");
  Click(20, 20, Qt::RightButton);
  EXPECT_EQ(Pane(*app), "Click the point the line starts from");

  app->ExecuteCommand(cmd::kPolygonTool);
  EXPECT_EQ(Pane(*app), "Click the polygon's first corner point");
  Click(10, 12);
  EXPECT_EQ(Pane(*app), "Click corner point 2 of the polygon");
  Click(40, 30);
  EXPECT_EQ(Pane(*app), "Click corner point 3 of the polygon");
  Click(10, 12);
  EXPECT_EQ(Pane(*app), "Click the fourth corner point, or right-click for a triangle");
  Click(20, 20, Qt::RightButton);
  EXPECT_EQ(Pane(*app), "Click the polygon's first corner point");

  app->ExecuteCommand(cmd::kPickTool);
  EXPECT_EQ(Pane(*app),
            "Click a point, line or polygon to select it, or drag a band around several; Ctrl "
            "adds to the selection");
}

// The reference tool's step leaves with it; a tool without guidance shows the idle text.
TEST_F(MarkedProjectTest, AnotherToolClearsTheReferenceText) {
  Open();
  app->ExecuteCommand(cmd::kReferenceTool);
  Click(10, 12);
  EXPECT_EQ(Pane(*app), "Click point 1 on another photograph; right-click to end");
  for (int tool : {cmd::kPointTool, cmd::kZoomTool}) {
    app->ExecuteCommand(cmd::kReferenceTool);
    app->ExecuteCommand(tool);
    EXPECT_EQ(Pane(*app), "For Help, press F1") << tool;
  }
}

TEST_F(MarkedProjectTest, ThePixelUnderTheMouseIsOnTheStatusBar) {
  Open();
  QLabel& pane = app->mainFrame().pixelPane();
  EXPECT_EQ(pane.text().toStdString(), "");
  // The middle of pixel (40, 30), and of the last one.
  QTest::mouseMove(view->viewport(), view->ImageToWindow(40.5, 30.5));
  EXPECT_EQ(pane.text().toStdString(), "40, 30");
  QTest::mouseMove(view->viewport(), view->ImageToWindow(63.5, 47.5));
  EXPECT_EQ(pane.text().toStdString(), "63, 47");
  // Beside the photograph, and out of the window: nothing.
  view->SetZoom(1.0);
  QTest::mouseMove(view->viewport(), view->ImageToWindow(70, 10));
  EXPECT_EQ(pane.text().toStdString(), "");
  QTest::mouseMove(view->viewport(), view->ImageToWindow(5, 6));
  EXPECT_EQ(pane.text().toStdString(), "5, 6");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view->viewport(), &leave);
  EXPECT_EQ(pane.text().toStdString(), "");
}

std::vector<std::string> MenuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts.push_back(action->text().toStdString());
  }
  return texts;
}

TEST_F(MarkedProjectTest, TheRightButtonMenuOffersTheToolsDeleteAndTheSettingsOfTheSelection) {
  Open();
  doc->AddLine(1, 2);
  doc->EndUserAction();
  const std::vector<std::string> tools = {"Pick tool",    "Point tool",     "Line tool",
                                          "Polygon tool", "Reference tool", "Zoom tool",
                                          "&Measure\tF8"};
  const auto opened = [&] {
    std::vector<std::string> texts;
    if (app->imageMenu() != nullptr && app->imageMenu()->isVisible())
      texts = MenuTexts(*app->imageMenu());
    if (app->imageMenu() != nullptr) app->imageMenu()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
  };
  // Through the main window's window, where the press of the right button becomes the request
  // for a menu.
  const auto rightClick = [&](QPointF at) {
    const QPoint window =
        view->viewport()->mapTo(&app->mainFrame(), view->ImageToWindow(at.x(), at.y()));
    QTest::mouseClick(app->mainFrame().windowHandle(), Qt::RightButton, Qt::NoModifier, window);
  };
  std::vector<std::string> expected = tools;
  expected.push_back("Delete\tDel");

  app->ExecuteCommand(cmd::kPickTool);
  rightClick({25, 40});  // nothing selected
  EXPECT_EQ(opened(), expected);

  Click(25, 21);  // the line's middle
  ASSERT_TRUE(view->selection().lines.Any(doc->lineCount));
  rightClick({25, 21});
  std::vector<std::string> withLine = expected;
  for (const char* text : {"&Scale", "&X-axis", "&Y-axis", "&Z-axis"}) withLine.push_back(text);
  EXPECT_EQ(opened(), withLine);

  Click(10, 12);
  rightClick({10, 12});
  std::vector<std::string> withPoint = expected;
  withPoint.push_back("&Origin");
  EXPECT_EQ(opened(), withPoint);
  // A tool chosen from the menu is the project's tool.
  app->ExecuteCommand(cmd::kPickTool);
  rightClick({10, 12});
  app->imageMenu()->actions()[2]->trigger();
  EXPECT_EQ(doc->currentTool, kToolLine);
  opened();

  // The line tool's right button ends its chain instead; the menu key still opens the menu.
  rightClick({25, 40});
  EXPECT_TRUE(opened().empty());
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                        view->viewport()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(view->viewport(), &key);
  EXPECT_EQ(opened().size(), expected.size());
}

// Keys of the menus, pressed in the main window: each runs its command.
TEST_F(MarkedProjectTest, KeysRunTheirCommands) {
  Open();
  CMainFrame& frame = app->mainFrame();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int command;
  };
  const Case cases[] = {{Qt::Key_F9, Qt::NoModifier, cmd::kCalculate},
                        {Qt::Key_T, Qt::ControlModifier, cmd::kTable},
                        {Qt::Key_D, Qt::ControlModifier, cmd::k3DViewer},
                        {Qt::Key_W, Qt::ControlModifier, cmd::kWindowClose},
                        {Qt::Key_F4, Qt::ControlModifier, cmd::kWindowClose}};
  for (const Case& c : cases) {
    int triggered = 0;
    QAction* action = frame.actions().Action(c.command);
    ASSERT_NE(action, nullptr);
    const QMetaObject::Connection counting =
        QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
    QTest::keyClick(view, static_cast<Qt::Key>(c.key), c.modifiers);
    QObject::disconnect(counting);
    EXPECT_EQ(triggered, 1) << c.command;
    prompts.ClearRecord();
  }
}

// Ctrl+W closes the active window as its close box does: a table goes, a photograph asks first.
TEST_F(MarkedProjectTest, CloseWindowClosesTheActiveWindowAsItsCloseBox) {
  Open();
  app->ExecuteCommand(cmd::kTable);
  ASSERT_EQ(Frames().size(), 3u);
  app->ExecuteCommand(cmd::kWindowClose);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_TRUE(prompts.messages().empty());

  app->windows().ActivateFrame(*app->windows().FrameOf(view));
  prompts.Push(MessageResult::Cancel);
  app->ExecuteCommand(cmd::kWindowClose);
  EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{kRemoveImageQuestion});
  EXPECT_EQ(Frames().size(), 2u);
}

// The table opens as wide as its columns and a scroll bar, within the document area.
TEST_F(MarkedProjectTest, TheTableOpensWideEnoughForItsColumns) {
  Open();
  doc->SetWorldPoint(1, 0.5, 0.25, 2.0, 0.001, 0.001, 0.002);
  doc->SetWorldPoint(2, 1.5, 0.25, 2.0, 0.001, 0.001, 0.002);
  app->ExecuteCommand(cmd::kTable);
  auto* table = dynamic_cast<CTableView*>(ActiveFrame()->view());
  ASSERT_NE(table, nullptr);
  const int columns = LayOutTableFor(*doc, QFontMetrics(TableFont(), table)).contentWidth;
  EXPECT_GE(table->viewport()->width(), columns);
  EXPECT_GT(ActiveFrame()->width(), 500);  // wider than a new window
  const QRect area = app->mainFrame().mdiArea().viewport()->rect();
  EXPECT_TRUE(area.contains(ActiveFrame()->geometry())) << ActiveFrame()->x();

  // With the precisions it is wider than the area: as wide as the area, no wider.
  doc->settings.tableShowPrecision = 1;
  doc->settings.tableShowCameras = 1;
  app->ExecuteCommand(cmd::kTable);
  ASSERT_GT(LayOutTableFor(*doc, QFontMetrics(TableFont(), table)).contentWidth, area.width());
  EXPECT_EQ(ActiveFrame()->geometry().left(), 0);
  EXPECT_EQ(ActiveFrame()->width(), area.width());
}

// The photographs are chosen before any window opens: none stands empty behind the dialog.
TEST_F(AppTest, FileNewOpensNoWindowBeforeThePhotographsAreChosen) {
  class Watching : public ScriptedPrompts {
   public:
    std::function<void()> beforeDialog;
    std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override {
      if (beforeDialog) beforeDialog();
      return ScriptedPrompts::OpenFiles(request);
    }
  } watching;
  app = std::make_unique<CKorvanelApp>(AppOptions{&watching});
  ASSERT_TRUE(app->InitInstance({QStringLiteral("korvanel"), QStringLiteral("--no-splash")}));
  std::size_t framesAtDialog = 99;
  watching.beforeDialog = [&] { framesAtDialog = Frames().size(); };

  app->ExecuteCommand(cmd::kFileNew);  // cancelled
  EXPECT_EQ(framesAtDialog, 0u);
  EXPECT_TRUE(Frames().empty());

  framesAtDialog = 99;
  WriteBmp(File("a.bmp"), 64, 48, 90);
  watching.Push(std::vector<std::string>{File("a.bmp")});
  app->ExecuteCommand(cmd::kFileNew);
  EXPECT_EQ(framesAtDialog, 0u);
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_TRUE(Frames().front()->windowTitle().startsWith(QStringLiteral("Untitled - a.bmp - ")));
  EXPECT_EQ(ImageView(Frames().front())->imageNumber, 1);
  EXPECT_NE(ImageView(Frames().front())->Photograph(), nullptr);
  app.reset();  // before the prompts it uses
}

}  // namespace
}  // namespace korvanel::test

// Start-up, menus, command routing and command states of the whole application.
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "app/command_table.h"
#include "app/document_commands.h"
#include "app/zoom_box.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

// Runs the whole application in-process and checks what its main frame, child frames and document
// report after start-up and after commands. Tests create the application through the fixture's
// Start or StartWith, because app is null until then, and then act through ExecuteCommand,
// QueryCommand or the document itself. Questions are answered from the scripted prompts, which
// also record what was asked. Widgets that mirror document state are read after OnIdle, which the
// tests call by hand. Menu titles are compared as an ordered list with their ampersands, so a
// moved menu fails as surely as a lost one.
std::vector<std::string> MenuBarTitles(CMainFrame& frame) {
  std::vector<std::string> titles;
  for (QAction* action : frame.menuBar()->actions()) titles.push_back(action->text().toStdString());
  return titles;
}

TEST_F(AppTest, StartsWithoutAProjectOrADialog) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->projects().Projects().empty());
  EXPECT_TRUE(prompts.messages().empty());
  // Message boxes and file dialogs are recorded separately, so a silent start has to leave both
  // records empty.
  EXPECT_TRUE(prompts.fileDialogs().empty());
  EXPECT_EQ(MenuBarTitles(app->mainFrame()), (std::vector<std::string>{"&File", "&View", "&Help"}));
  EXPECT_FALSE(app->mainFrame().zoomBox().isEnabled());
  EXPECT_EQ(app->mainFrame().messagePane().text().toStdString(), "For Help, press F1");
  EXPECT_EQ(app->mainFrame().windowTitle().toStdString(), "Korvanel");
  EXPECT_TRUE(app->mainFrame().isVisible());
}

TEST_F(AppTest, OpensTheProjectNamedOnTheCommandLine) {
  // The argument is evaluated first, so the photographs and t.kpf are on disk before the
  // application reads its command line.
  ASSERT_TRUE(StartWith(WriteProject(3)));
  ASSERT_NE(Project(), nullptr);
  EXPECT_EQ(Project()->GetImageCount(), 3);
  ASSERT_EQ(Frames().size(), 3u);
  EXPECT_EQ(
      MenuBarTitles(app->mainFrame()),
      (std::vector<std::string>{"&File", "Edit", "&View", "&Model", "&Tools", "&Window", "&Help"}));
  EXPECT_TRUE(app->mainFrame().zoomBox().isEnabled());
  // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it literally, so the
  // title text stays the same and isWindowModified() is the thing to check.
  EXPECT_EQ(app->mainFrame().windowTitle().toStdString(), "Korvanel - t.kpf[*]");
  EXPECT_FALSE(app->mainFrame().isWindowModified());
  Project()->SetModifiedFlag();
  // The flag was set on the document only; the idle pass carries it over to the main window.
  app->OnIdle();
  EXPECT_TRUE(app->mainFrame().isWindowModified());  // shown as "Korvanel - t.kpf*"
  Project()->SetModifiedFlag(false);
  app->OnIdle();
  EXPECT_FALSE(app->mainFrame().isWindowModified());
  std::vector<std::string> titles = Titles();
  // Sorting frees the check from the order of the windows. It puts p1, p2, p3 in step with k as
  // long as the numbers have one digit; p10 would sort before p2.
  std::sort(titles.begin(), titles.end());
  for (int k = 0; k < 3; ++k) {
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with". The zoom after the last dash is left open.
    EXPECT_EQ(titles[k].rfind("t.kpf - p" + std::to_string(k + 1) + ".bmp - ", 0), 0u) << titles[k];
  }
}

// A project on the command line that does not open (no such file; a photograph not found and the
// search cancelled) leaves the main window open without a project, as File > Open does.
TEST_F(AppTest, ANamedProjectThatDoesNotOpenLeavesTheWindowWithoutAProject) {
  // InitInstance reports whether the application runs, not whether the project opened, hence true
  // here.
  EXPECT_TRUE(StartWith(File("missing.kpf")));
  EXPECT_TRUE(Asked("Error opening input file " + File("missing.kpf")));
  EXPECT_TRUE(Frames().empty());
  EXPECT_TRUE(app->mainFrame().isVisible());
  EXPECT_FALSE(app->mainFrame().showingProjectMenu());

  const std::string path = WriteProject(2);
  // t.kpf still names p2.bmp, so loading gets as far as a photograph that is not there.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(File("p2.bmp"))));
  // Start builds the new application before the assignment destroys the old one; resetting first
  // keeps the two from existing together.
  app.reset();
  // Without this, messages()[0] below would still be the "Error opening input file" box of the
  // first start.
  prompts.ClearRecord();
  prompts.Push(MessageResult::Cancel);  // "Cannot find ..."
  EXPECT_TRUE(StartWith(path));
  ASSERT_FALSE(prompts.messages().empty());
  EXPECT_EQ(prompts.messages()[0].text.rfind("Cannot find ", 0), 0u) << prompts.messages()[0].text;
  EXPECT_EQ(Project(), nullptr);
  EXPECT_TRUE(Frames().empty());
  EXPECT_TRUE(app->mainFrame().isVisible());
  // The program goes on: a project opens from the menu.
  WriteBmp(File("p2.bmp"), 64, 48, 80);
  // A string answers the file dialog, where a MessageResult answers a message box.
  prompts.Push(path);
  app->ExecuteCommand(cmd::kFileOpen);
  EXPECT_NE(Project(), nullptr);
}

TEST_F(AppTest, RoutesThroughViewDocumentFrameMainFrameApplication) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  // The position in the array is the routing order, from the active view down to the application.
  const std::array<CommandTarget*, 6> chain = app->CommandChain();
  CChildFrame* frame = ActiveFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(chain[0], frame->view());
  EXPECT_EQ(chain[1], Project());
  // No accessor gives this object to compare with, so only its presence is checked.
  EXPECT_NE(chain[2], nullptr);  // the framework's document commands
  EXPECT_EQ(chain[3], frame);
  EXPECT_EQ(chain[4], &app->mainFrame());
  EXPECT_EQ(chain[5], app.get());
}

TEST_F(AppTest, CommandStatesFollowTheActiveWindowAndTheProject) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->QueryCommand(cmd::kFileNew).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kAbout).enabled);
  // Save, zoom, undo and tile need a project or a window, and stay disabled while there is
  // neither.
  EXPECT_FALSE(app->QueryCommand(cmd::kFileSave).enabled);
  EXPECT_FALSE(app->QueryCommand(cmd::kZoom50).enabled);
  EXPECT_FALSE(app->QueryCommand(cmd::kUndo).enabled);
  EXPECT_FALSE(app->QueryCommand(cmd::kTile).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kViewToolbar).checked);

  // Opened in the running application, so the same instance has to move from the one set of states
  // to the other.
  CKorvanelDoc* doc = app->projects().OpenProject(WriteProject(2));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(app->QueryCommand(cmd::kFileSave).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kZoom50).enabled);
  EXPECT_TRUE(app->QueryCommand(cmd::kTile).enabled);
  // Undo only with history, Stop Calculation only while a calculation runs.
  EXPECT_FALSE(app->QueryCommand(cmd::kUndo).enabled);
  EXPECT_FALSE(app->QueryCommand(cmd::kStopCalculation).enabled);
  // Photograph 1, point 2. The fixture's project has only point 1 on its photographs, so this adds
  // a point and undoing it must leave (1, 2) unset.
  doc->SetPoint(1, 2, 30, 30);
  EXPECT_TRUE(app->QueryCommand(cmd::kUndo).enabled);
  // QueryCommand works out the state when asked, but the menu's QAction is updated by the idle
  // pass.
  app->OnIdle();
  EXPECT_TRUE(app->mainFrame().actions().Action(cmd::kUndo)->isEnabled());
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_FALSE(doc->IsPointSet(1, 2));
  // No OnIdle in between: ExecuteCommand itself has to leave the actions up to date.
  EXPECT_FALSE(app->mainFrame().actions().Action(cmd::kUndo)->isEnabled());
}

TEST_F(AppTest, ZoomCommandsGoToTheActiveImageView) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  auto* active = dynamic_cast<CKorvanelView*>(ActiveFrame()->view());
  ASSERT_NE(active, nullptr);
  // The opening zooms are recorded rather than assumed, then compared by index, which needs
  // Frames() to keep its order across the command.
  std::vector<double> before;
  for (CChildFrame* frame : Frames())
    before.push_back(dynamic_cast<CKorvanelView*>(frame->view())->zoom);
  app->ExecuteCommand(cmd::kZoom50);
  // 0.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(active->zoom, 0.5);
  EXPECT_TRUE(ActiveFrame()->windowTitle().endsWith(QStringLiteral(" - 50%")));
  for (std::size_t k = 0; k < Frames().size(); ++k) {
    auto* view = dynamic_cast<CKorvanelView*>(Frames()[k]->view());
    if (view != active) {
      EXPECT_EQ(view->zoom, before[k]);
    }
  }
}

TEST_F(AppTest, ToolbarAndStatusBarToggle) {
  ASSERT_TRUE(Start());
  app->ExecuteCommand(cmd::kViewToolbar);
  // isHidden() tells whether the toolbar itself was hidden, whereas isVisible() would also depend
  // on its parents being shown.
  EXPECT_TRUE(app->mainFrame().mainToolbar().isHidden());
  EXPECT_FALSE(app->QueryCommand(cmd::kViewToolbar).checked);
  app->ExecuteCommand(cmd::kViewToolbar);
  EXPECT_FALSE(app->mainFrame().mainToolbar().isHidden());
  app->ExecuteCommand(cmd::kViewStatusBar);
  EXPECT_FALSE(app->QueryCommand(cmd::kViewStatusBar).checked);
}

TEST_F(AppTest, StatusTextsGoToTheMessagePane) {
  ASSERT_TRUE(Start());
  app->statusText().SetStatusText("Calculating");
  EXPECT_EQ(app->mainFrame().messagePane().text().toStdString(), "Calculating");
  // The minimum width keeps room for the indicator even while its text is empty.
  EXPECT_EQ(app->mainFrame().indicator(0).minimumWidth() > 0, true);
}

// Table and 3D windows: each command opens another window; a window that cannot be made is
// reported and leaves the project as it was.
TEST_F(AppTest, EachThreeDViewerCommandOpensAnotherWindow) {
  ASSERT_TRUE(StartWith(WriteProject(1)));
  // One object plays both parts: the widget the window host shows and the view the document lists.
  struct PlainView : QWidget, View {
    PlainView() : View(ViewKind::ThreeD) {}
  };
  app->windows().SetViewFactory(ViewKind::ThreeD, [] {
    auto* view = new PlainView;
    return QtWindowHost::NewView{view, view};
  });
  CKorvanelDoc* doc = Project();
  app->ExecuteCommand(cmd::k3DViewer);
  // The first view belongs to the photograph. Going back to its window makes the second command
  // start from there and not from the viewer just opened.
  app->windows().ActivateFrame(*app->windows().FrameOf(doc->GetViews().front()));
  app->ExecuteCommand(cmd::k3DViewer);
  // One photograph and two viewers.
  EXPECT_EQ(doc->GetViews().size(), 3u);
  const std::vector<std::string> titles = Titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "t.kpf - 3D Viewer"), 2);

  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // exception has to end inside the command as a message, with the view count still 3.
  app->windows().SetViewFactory(ViewKind::Table,
                                []() -> QtWindowHost::NewView { throw std::bad_alloc(); });
  app->ExecuteCommand(cmd::kTable);
  EXPECT_TRUE(Asked("Cannot create new window"));
  EXPECT_EQ(doc->GetViews().size(), 3u);
  EXPECT_EQ(doc->GetImageCount(), 1);
}

TEST_F(AppTest, MenusCarryTheCommandPrompts) {
  ASSERT_TRUE(Start());
  QAction* open = app->mainFrame().actions().Action(cmd::kFileOpen);
  EXPECT_EQ(open->statusTip().toStdString(), "Open an existing document");
  // The tip is the menu text without its ampersand and dots, followed by the key: "&Open..." with
  // Ctrl+O gives "Open (Ctrl+O)".
  EXPECT_EQ(open->toolTip().toStdString(), "Open (Ctrl+O)");
  // Every tool on the toolbar, the measure tool too, teaches its key.
  const std::pair<int, const char*> tools[] = {{cmd::kPickTool, "Pick tool (F2)"},
                                               {cmd::kPointTool, "Point tool (F3)"},
                                               {cmd::kLineTool, "Line tool (F4)"},
                                               {cmd::kPolygonTool, "Polygon tool (F5)"},
                                               {cmd::kReferenceTool, "Reference tool (F7)"},
                                               {cmd::kMeasureTool, "Measure tool (F8)"},
                                               {cmd::kZoomTool, "Zoom tool"}};
  // The zoom tool has no key, so its tip ends without brackets.
  for (const auto& [id, tip] : tools) {
    QAction* tool = app->mainFrame().actions().Action(id);
    EXPECT_EQ(tool->toolTip().toStdString(), tip);
    EXPECT_FALSE(tool->icon().isNull()) << tip;
  }
  EXPECT_EQ(open->text().toStdString(), "&Open...");
  EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  QAction* calculate = app->mainFrame().actions().Action(cmd::kCalculateToolbar);
  EXPECT_EQ(calculate->statusTip().toStdString(), "Calculates the 3D points");
  EXPECT_FALSE(calculate->icon().isNull());
  EXPECT_EQ(app->mainFrame().zoomBox().statusTip().toStdString(), "Change the zoom settings");
}

}  // namespace
}  // namespace korvanel::test

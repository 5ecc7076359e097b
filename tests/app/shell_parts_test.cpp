// The smaller parts of the shell: the command table, the zoom box, file filters and number
// fields, the tile grid, the splash window and the help path.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <set>

#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/help.h"
#include "app/qt_prompts.h"
#include "app/qt_services.h"
#include "app/splash_window.h"
#include "app/tile_layout.h"
#include "app/zoom_box.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

// Walks a menu tree depth first, adding labels to texts and command ids to ids. An entry with id 0
// is a submenu: its label goes in just before those of its own entries, and it adds no id. Both
// vectors are only appended to, so a caller that reuses one for another menu clears it first.
void Collect(std::span<const MenuEntry> entries, std::vector<std::string>& texts,
             std::vector<int>& ids) {
  for (const MenuEntry& entry : entries) {
    // An entry without a text adds nothing. It is passed over before push_back, as a std::string
    // cannot be made from a null pointer.
    if (entry.text == nullptr) continue;
    texts.push_back(entry.text);
    if (entry.id == 0) {
      Collect(entry.submenu, texts, ids);
    } else {
      ids.push_back(entry.id);
    }
  }
}

// Ties the menu layouts and the main toolbar to the command table: a menu id needs a command with
// a status text, a toolbar id needs a tooltip, and no id may stand in the table twice.
TEST(CommandTable, EveryMenuEntryIsACommandWithAPrompt) {
  for (auto layout : {MainMenu(), ProjectMenu()}) {
    std::vector<std::string> texts;
    std::vector<int> ids;
    Collect(layout, texts, ids);
    for (int id : ids) {
      // The place kept for the recent files is not looked up, so the table need not hold a command
      // for it.
      if (id == kRecentFilesSlot) continue;
      const CommandInfo* info = FindCommand(id);
      ASSERT_NE(info, nullptr) << id;
      EXPECT_FALSE(StatusPart(info->prompt).empty()) << id;
    }
  }
  for (int id : MainToolbar()) {
    // The toolbar list also holds zeros between its groups, which have no command to look up.
    if (id > 0) {
      EXPECT_FALSE(TooltipPart(FindCommand(id)->prompt).empty()) << id;
    }
  }
  std::set<int> unique;
  // insert gives false in second when the id is already in the set, so a repeated id fails at its
  // second appearance and is named.
  for (const CommandInfo& info : Commands()) EXPECT_TRUE(unique.insert(info.id).second) << info.id;
}

// The labels are compared exactly as written, ampersands and the key after a tab included, so a
// changed mnemonic fails as a moved entry does. A submenu's title stands right before its entries:
// "&Export", then "&VRML".
TEST(CommandTable, ProjectMenuHoldsEveryEntryInOrder) {
  std::vector<std::string> texts;
  std::vector<int> ids;
  Collect(ProjectMenu(), texts, ids);
  const std::vector<std::string> expected = {"&File",
                                             "&New",
                                             "&Open...",
                                             "&Close",
                                             "&Save",
                                             "Save &As...",
                                             "&Export",
                                             "&VRML",
                                             "&DXF",
                                             "&OBJ",
                                             "&glTF...",
                                             "&Point Cloud...",
                                             "&Selected Textures",
                                             "Add Images...",
                                             "Replace Image...",
                                             "&Print...",
                                             "Print Pre&view",
                                             "P&rint Setup...",
                                             "Print &Targets...",
                                             "Recent File",
                                             "E&xit",
                                             "Edit",
                                             "Delete\tDel",
                                             "Undo",
                                             "Redo",
                                             "&View",
                                             "&Toolbar",
                                             "&Status Bar",
                                             "Table",
                                             "3D Viewer",
                                             "Point &Quality",
                                             "&Model",
                                             "&Calculate",
                                             "Stop Calculation",
                                             "&Reset Calculation",
                                             "Find &Targets...",
                                             "Control &Points...",
                                             "&Set",
                                             "&Scale",
                                             "&Origin",
                                             "&X-axis",
                                             "&Y-axis",
                                             "&Z-axis",
                                             "&Focal Length",
                                             "&Tools",
                                             "&Measure\tF8",
                                             "&Options",
                                             "Triangulate points",
                                             "&Window",
                                             "&New Window",
                                             "&Cascade",
                                             "&Tile",
                                             "&Arrange Icons",
                                             "Cl&ose",
                                             "&Help",
                                             "&Help Topics",
                                             "&About Korvanel..."};
  EXPECT_EQ(texts, expected);
  // Collect appends, so the project menu's labels have to go before the main menu is read. The ids
  // are left to grow, as nothing in this test reads them.
  texts.clear();
  Collect(MainMenu(), texts, ids);
  EXPECT_EQ(texts, (std::vector<std::string>{"&File", "&New", "&Open...", "P&rint Setup...",
                                             "Print &Targets...", "Recent File", "E&xit", "&View",
                                             "&Toolbar", "&Status Bar", "&Help", "&Help Topics",
                                             "&About Korvanel..."}));
}

TEST(CommandTable, Accelerators) {
  const std::pair<int, const char*> keys[] = {
      {cmd::kFileNew, "Ctrl+N"},       {cmd::kFileOpen, "Ctrl+O"},   {cmd::kFileSave, "Ctrl+S"},
      {cmd::kPrint, "Ctrl+P"},         {cmd::kUndo, "Ctrl+Z"},       {cmd::kHelp, "F1"},
      {cmd::kContextHelp, "Shift+F1"}, {cmd::kPickTool, "F2"},       {cmd::kPointTool, "F3"},
      {cmd::kLineTool, "F4"},          {cmd::kPolygonTool, "F5"},    {cmd::kReferenceTool, "F7"},
      {cmd::kMeasureTool, "F8"},       {cmd::kRedo, "Ctrl+Shift+Z"}, {cmd::kCalculate, "F9"},
      {cmd::kTable, "Ctrl+T"},         {cmd::k3DViewer, "Ctrl+D"},   {cmd::kWindowClose, "Ctrl+W"}};
  // The keys are C strings: EXPECT_STREQ compares their characters, where EXPECT_EQ would compare
  // the pointers.
  for (const auto& [id, key] : keys) EXPECT_STREQ(FindCommand(id)->shortcut, key) << id;
  EXPECT_STREQ(FindCommand(cmd::kUndo)->alternateShortcut, "Alt+Backspace");
  EXPECT_STREQ(FindCommand(cmd::kRedo)->alternateShortcut, "Ctrl+Y");
  EXPECT_STREQ(FindCommand(cmd::kWindowClose)->alternateShortcut, "Ctrl+F4");
  // Delete is the image view's own key.
  EXPECT_STREQ(FindCommand(cmd::kDelete)->shortcut, "");
  // One prompt carries two texts split at the line break: the status bar's before it, the tooltip
  // after it. Without a line break the tooltip is empty.
  EXPECT_EQ(StatusPart("Add points\nPoint tool"), "Add points");
  EXPECT_EQ(TooltipPart("Add points\nPoint tool"), "Point tool");
  EXPECT_EQ(TooltipPart("Add images to the project"), "");
}

// Every key of the menus is in the manual's keyboard reference, as the menus show it.
TEST(CommandTable, TheManualsKeyboardReferenceListsEveryKey) {
  const std::string manual = ReadFile(KORVANEL_MANUAL);
  const std::size_t start = manual.find("<h2 id=\"keys\">");
  ASSERT_NE(start, std::string::npos);
  // Cuts out the section from its heading up to the next one; the search starts one character on
  // so that it does not find the same heading again. If this is the last section, find gives npos
  // and substr simply runs to the end of the manual.
  const std::string keys = manual.substr(start, manual.find("<h2", start + 1) - start);
  for (const CommandInfo& info : Commands()) {
    for (const char* shortcut : {info.shortcut, info.alternateShortcut}) {
      // A command without a key holds an empty string, as Delete does, and asks nothing of the
      // manual.
      if (*shortcut == '\0') continue;
      std::string kbd;
      std::string_view rest(shortcut);
      // Splits the key at its plus signs and wraps each part: "Ctrl+Shift+Z" becomes three kbd
      // elements joined by plus signs. At the last part find gives npos, so substr takes all that
      // is left, and rest becomes empty, which ends the loop.
      while (!rest.empty()) {
        const std::size_t plus = rest.find('+');
        if (!kbd.empty()) kbd += "+";
        kbd += "<kbd>" + std::string(rest.substr(0, plus)) + "</kbd>";
        rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
      }
      EXPECT_NE(keys.find(kbd), std::string::npos) << shortcut;
    }
  }
}

// The zeros are compared too, so the grouping of the buttons is fixed along with their order.
// Begin and end come from two separate calls, so both calls must refer to the same stored list.
TEST(CommandTable, Toolbars) {
  EXPECT_EQ(
      std::vector<int>(MainToolbar().begin(), MainToolbar().end()),
      (std::vector<int>{cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, 0, cmd::kPrint, cmd::kAbout,
                        cmd::kContextHelp, 0, cmd::kCalculateToolbar, 0, kZoomBoxSlot}));
  EXPECT_EQ(std::vector<int>(ToolsToolbar().begin(), ToolsToolbar().end()),
            (std::vector<int>{cmd::kPickTool, cmd::kPointTool, cmd::kLineTool, cmd::kPolygonTool,
                              cmd::kReferenceTool, cmd::kZoomTool, cmd::kMeasureTool}));
}

// The text is a percentage and the result a factor: "37.5" gives 0.375. Leading spaces and
// whatever follows the number are passed over, while a number that is not finite, or overflows as
// 1e400 does, is refused. Nothing is clamped here: "20000" gives 200.0.
TEST(ZoomBox, ParsesTheNumberAtTheStartOfTheText) {
  struct Case {
    const char* text;
    std::optional<double> zoom;
  };
  const Case cases[] = {
      {"37.5", 0.375},         {"5000%", 50.0},       {"150%", 1.5},
      {"20000", 200.0},        {"  25 %", 0.25},      {"1e2", 1.0},
      {"abc", std::nullopt},   {"", std::nullopt},    {"%50", std::nullopt},
      {"nan", std::nullopt},   {"inf", std::nullopt}, {"-inf%", std::nullopt},
      {"1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> zoom = ParseZoomText(c.text);
    // This has to stop the test on a mismatch, because the comparison below reads both optionals
    // once zoom holds a value.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.text;
    if (zoom) {
      EXPECT_DOUBLE_EQ(*zoom, *c.zoom) << c.text;
    }
  }
  // Only the first 80 characters are read.
  EXPECT_DOUBLE_EQ(*ParseZoomText(std::string(79, ' ') + "7"), 0.07);
  // With 80 spaces the 7 is the 81st character and is not reached; with 79 it was the 80th and
  // gave 7 %.
  EXPECT_FALSE(ParseZoomText(std::string(80, ' ') + "7").has_value());
}

TEST(ZoomBox, ShowsWholePercentsAsTheCFormatRoundsThem) {
  EXPECT_EQ(ZoomText(0.748).toStdString(), "75%");
  // 37.5 and 12.5 are exact in binary, so both are true ties: the even neighbour of the first lies
  // above it, at 38, that of the second below it, at 12.
  EXPECT_EQ(ZoomText(0.375).toStdString(), "38%");
  EXPECT_EQ(ZoomText(0.125).toStdString(), "12%");  // half to even
  EXPECT_EQ(ZoomText(100.0).toStdString(), "10000%");
}

// Typed as a keyboard does it: the box has the focus and gets the keys.
void Type(CZoomBox& box, const QString& text) {
  // Cleared first, or the typed characters would join the text already shown.
  box.lineEdit()->clear();
  QTest::keyClicks(&box, text);
  QTest::keyClick(&box, Qt::Key_Return);
}

// Follows a typed text from the box to the view. The steps build on each other: the refused texts
// are checked against the zoom that the step before them left.
TEST_F(AppTest, TypedZoomGoesToTheActiveViewClamped) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  CZoomBox& box = app->mainFrame().zoomBox();
  auto* view = dynamic_cast<CKorvanelView*>(ActiveFrame()->view());
  Type(box, QStringLiteral("37.5"));
  // The view gets the exact number typed; only the box's text is rounded, to 38%.
  EXPECT_DOUBLE_EQ(view->zoom, 0.375);
  EXPECT_EQ(box.currentText().toStdString(), "38%");
  Type(box, QStringLiteral("5000%"));
  EXPECT_DOUBLE_EQ(view->zoom, 50.0);
  Type(box, QStringLiteral("20000"));
  // 20000 % is read as 200.0, and the view stops at 100.0.
  EXPECT_DOUBLE_EQ(view->zoom, 100.0);
  Type(box, QStringLiteral("nan"));
  Type(box, QStringLiteral("zoom"));
  EXPECT_DOUBLE_EQ(view->zoom, 100.0);
  EXPECT_EQ(box.count(), 7);                             // Enter never adds the text to the list
  EXPECT_EQ(box.currentText().toStdString(), "10000%");  // the refused text is gone
}

TEST_F(AppTest, TheZoomBoxShowsTheActiveWindowsZoomFromTheStart) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  app->OnIdle();
  auto* view = dynamic_cast<CKorvanelView*>(ActiveFrame()->view());
  ASSERT_NE(view, nullptr);
  CZoomBox& box = app->mainFrame().zoomBox();
  EXPECT_EQ(box.currentText(), ZoomText(view->zoom));
  view->SetZoom(0.4);
  // The box is brought up to date in the idle work, which the test runs by hand after changing the
  // zoom behind the box's back.
  app->OnIdle();
  EXPECT_EQ(box.currentText().toStdString(), "40%");
}

TEST_F(AppTest, FitAllFitsEveryPhotographWindowOfTheProject) {
  ASSERT_TRUE(StartWith(WriteProject(3)));
  // Each window starts from 3.0, so one that the fit passed over would still have that zoom below.
  for (CChildFrame* frame : Frames()) dynamic_cast<CKorvanelView*>(frame->view())->SetZoom(3.0);
  CZoomBox& box = app->mainFrame().zoomBox();
  // Imitates a choice from the list: the entry is made current, the list opened and closed, and
  // pending events are run before the zooms are read.
  box.setCurrentIndex(CZoomBox::kFitAll);
  box.showPopup();
  box.hidePopup();
  QCoreApplication::processEvents();
  for (CChildFrame* frame : Frames()) {
    auto* view = dynamic_cast<CKorvanelView*>(frame->view());
    // The size the viewport has without scroll bars. Bars shown at the zoom of 3.0 would take room
    // from viewport()->size() and make the expected fit too small.
    const QSize client = view->maximumViewportSize();
    EXPECT_DOUBLE_EQ(view->zoom, FitZoom(client.width(), client.height(), 64, 48));
  }
  box.setCurrentIndex(CZoomBox::k200);
  box.showPopup();
  box.hidePopup();
  QCoreApplication::processEvents();
  auto* active = dynamic_cast<CKorvanelView*>(ActiveFrame()->view());
  EXPECT_DOUBLE_EQ(active->zoom, 2.0);

  // Another window shows its own zoom; opening and closing the list without a choice leaves it
  // there, and does not bring back the 200 % chosen before.
  active->SetZoom(0.4);
  // Hands the box the active view's new zoom directly, without an idle pass, so the list opens on
  // 40% with no entry newly chosen.
  box.ShowZoom(0.4);
  box.showPopup();
  box.hidePopup();
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(active->zoom, 0.4);
  EXPECT_EQ(box.currentText().toStdString(), "40%");
}

TEST(FileFilters, LinuxDialogsGetBothCases) {
  EXPECT_EQ(ConvertFileFilter("Image Files (*.bmp,*.jpg)|*.bmp;*.jpg||"),
            QStringList{QStringLiteral(
                "Image Files (*.bmp,*.jpg) (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG)")});
  // The photograph dialogs' filter: PNG and TIFF in both cases too.
  EXPECT_EQ(
      ConvertFileFilter("Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||"),
      QStringList{QStringLiteral("Image Files (*.bmp,*.jpg,*.png,*.tif) (*.bmp *.BMP *.jpg "
                                 "*.JPG *.jpeg *.JPEG *.png *.PNG *.tif *.TIF *.tiff *.TIFF)")});
  EXPECT_EQ(ConvertFileFilter("Korvanel Files (*.kpf)|*.kpf||"),
            QStringList{QStringLiteral("Korvanel Files (*.kpf) (*.kpf *.KPF)")});
  // The double bar ends the list, so B is not read; with a single bar between the pairs, as in the
  // next line, both count.
  EXPECT_EQ(ConvertFileFilter("A|*.a||B|*.b||").size(), 1);
  EXPECT_EQ(ConvertFileFilter("VRML (*.wrl)|*.wrl|DXF (*.dxf)|*.dxf||").size(), 2);
}

// Stricter than the zoom box: apart from spaces around it, the whole text must be the number, so
// "12mm" is refused rather than read as 12. A comma is not taken as a decimal point.
TEST(NumberField, WholeFiniteNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {{"1.5", 1.5},
                        {" 250 ", 250.0},
                        {"+3", 3.0},
                        {"1e3", 1000.0},
                        {"-2.5", -2.5},
                        {"1,5", std::nullopt},
                        {"12mm", std::nullopt},
                        {"", std::nullopt},
                        {"nan", std::nullopt},
                        {"inf", std::nullopt},
                        {"-infinity", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<double> value = ParseNumberField(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      // Exact comparison works here because each expected value, such as 1.5 or 250, has an exact
      // binary form.
      EXPECT_EQ(*value, *c.value) << c.text;
    }
  }
}

// Columns grow before rows: 2 windows take one row of two, 3 take two rows of two, 5 take two rows
// of three, and 7 take three rows of three.
TEST(TileLayout, GridGrowsColumnFirst) {
  const std::pair<int, TileGrid> cases[] = {{1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}},
                                            {4, {2, 2}}, {5, {2, 3}}, {6, {2, 3}},
                                            {7, {3, 3}}, {9, {3, 3}}, {10, {3, 4}}};
  for (const auto& [windows, grid] : cases) {
    const TileGrid got = TileGridFor(windows);
    EXPECT_EQ(got.rows, grid.rows) << windows;
    EXPECT_EQ(got.columns, grid.columns) << windows;
  }
  // Five windows make three columns of 1001 / 3 = 333 and two rows of 601 / 2 = 300; the pixels
  // left over stay unused at the right and bottom. Cells run along the rows, so cell 3 begins the
  // second row, and the sixth place gets no cell.
  const std::vector<QRect> cells = TileCells(5, 1001, 601);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0], QRect(0, 0, 333, 300));
  EXPECT_EQ(cells[2], QRect(666, 0, 333, 300));
  EXPECT_EQ(cells[3], QRect(0, 300, 333, 300));
  EXPECT_EQ(cells[2].right(), 998);  // (i + 1) x cell width - 1
}

// Counts the key presses that reach the window's own handler; one swallowed on the way leaves the
// count alone.
class KeyRecorder : public QWidget {
 public:
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// While the splash is disabled, ShowSplash creates nothing. Once it is up, a key sent to the
// window beneath closes it and goes no further; the next key arrives as usual.
TEST(Splash, FirstKeyOnlyHidesIt) {
  KeyRecorder window;
  window.show();
  CSplashWindow::EnableSplash(false);
  CSplashWindow::ShowSplash(&window);
  EXPECT_EQ(CSplashWindow::Current(), nullptr);
  CSplashWindow::EnableSplash(true);
  CSplashWindow::ShowSplash(&window);
  ASSERT_NE(CSplashWindow::Current(), nullptr);
  EXPECT_EQ(CSplashWindow::Current()->size(), QSize(400, 300));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&window, &key);
  EXPECT_EQ(CSplashWindow::Current(), nullptr);
  EXPECT_EQ(window.presses, 0);
  // sendEvent does not take ownership of the event, so the same one on the stack can be sent
  // again.
  QApplication::sendEvent(&window, &key);
  EXPECT_EQ(window.presses, 1);
  // The switch is static and outlives this test, so it is turned off again. No event loop is
  // running to carry out deferred deletes, so they are done by hand while the window still exists.
  CSplashWindow::EnableSplash(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Splash, PictureShowsNameAndVersion) {
  const QImage picture = CSplashWindow::Picture();
  EXPECT_EQ(picture.size(), QSize(400, 300));
  std::set<QRgb> colours;
  // Every third pixel each way is enough to tell a painted picture from a plain fill.
  for (int y = 0; y < 300; y += 3) {
    for (int x = 0; x < 400; x += 3) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 50u);
  // White lettering on the dark sky where the name and the version stand.
  const auto light = [&](QRect area) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive bounds. Each pixel with a grey above 200 adds one.
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += qGray(picture.pixel(x, y)) > 200;
    return n;
  };
  EXPECT_GT(light(QRect(168, 64, 220, 56)), 150) << "no name";
  EXPECT_GT(light(QRect(170, 120, 220, 24)), 30) << "no version";
  // Not one light pixel may stand here, which shows that the counts above come from lettering and
  // not from a bright background.
  EXPECT_EQ(light(QRect(170, 150, 200, 40)), 0) << "the sky below is dark";
}

// The ending is added to a name without one and replaces .exe.
TEST(Help, ManualIsTheProgramsNameWithHtml) {
  EXPECT_EQ(HelpPathFor(QStringLiteral("/opt/k/prog")).toStdString(), "/opt/k/prog.html");
  EXPECT_EQ(HelpPathFor(QStringLiteral("/opt/k/prog.exe")).toStdString(), "/opt/k/prog.html");
}

// The opener runs on the manual's address; one that cannot start, or ends with a failure (the
// browser would not start), has the user told where the manual is, as one that succeeds does not.
TEST(Help, AnOpenerThatFailsHasTheUserToldWhereTheManualIs) {
  struct Case {
    const char* opener;
    bool told;
  };
  // The commands true and false exit with 0 and 1; the third opener is a path that does not exist,
  // so that process never starts.
  for (const Case& c :
       {Case{"true", false}, Case{"false", true}, Case{"/nonexistent/korvanel-opener", true}}) {
    // Declared before owner and so destroyed after it: whatever still hangs on owner goes while
    // the prompts exist.
    ScriptedPrompts prompts;
    QObject owner;
    QProcess* process = OpenHelp(prompts, owner, QString::fromLatin1(c.opener));
    // Waiting also delivers the process's signals, so no event loop is needed. The pointer is not
    // used again once the deferred deletes have run.
    process->waitForFinished(30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (c.told) {
      EXPECT_EQ(prompts.MessageTexts(),
                std::vector<std::string>{HelpNotShownMessage(HelpFilePath())})
          << c.opener;
    } else {
      EXPECT_TRUE(prompts.MessageTexts().empty()) << c.opener;
    }
  }
  EXPECT_NE(HelpNotShownMessage(HelpFilePath()).find("korvanel"), std::string::npos);
}

}  // namespace
}  // namespace korvanel::test

namespace korvanel::test {
namespace {

// A calculation pumps at every evaluation: the events and the idle work run once per interval,
// not at each of them, or the window's bookkeeping would slow the calculation many times over.
TEST(QtMessagePumpTest, TheIdleWorkRunsOncePerInterval) {
  int idle = 0;
  QtMessagePump hourly(3'600'000);
  hourly.SetIdle([&] { ++idle; });
  // The first call does the idle work at once; the other 999 fall within the same hour and skip
  // it.
  for (int k = 0; k < 1000; ++k) hourly.Pump();
  EXPECT_EQ(idle, 1);

  idle = 0;
  // With an interval of 0 the time is up at each call, so five calls do the idle work five times.
  QtMessagePump always(0);
  always.SetIdle([&] { ++idle; });
  for (int k = 0; k < 5; ++k) always.Pump();
  EXPECT_EQ(idle, 5);
}

}  // namespace
}  // namespace korvanel::test

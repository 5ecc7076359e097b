// Project windows: new and opened projects, the close questions, File > Close, quitting, tiling
// and the recent files.
#include <sys/stat.h>

#include <QAction>
#include <QSettings>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "app/qt_services.h"
#include "app/tile_layout.h"
#include "framework/command_ids.h"
#include "framework/project_lock.h"
#include "framework/recent_files.h"
#include "model/image_view_base.h"
#include "support/child_process.h"
#include "views/image_view_geometry.h"

namespace korvanel::test {
namespace {

// Follows projects through their windows: how they open, tile, close and save, who may write them,
// and how they are remembered as recent files. Answers are pushed before the action that asks,
// because the question comes up inside that call, and the record of questions grows until
// ClearRecord. Where a refusal is tested, the same test usually checks that windows, document or
// file on disk are as they were. The cast here gives null for a window that does not show a
// photograph.
CKorvanelView* ImageView(CChildFrame* frame) {
  return dynamic_cast<CKorvanelView*>(frame->view());
}

TEST_F(AppTest, ClosingAPhotographWindowAsksBeforeRemovingIt) {
  ASSERT_TRUE(StartWith(WriteProject(3)));
  CKorvanelDoc* doc = Project();
  // Goes from the document's view to its window, since the document's list follows the
  // photographs: index 1 is photograph 2.
  CChildFrame* second = app->windows().FrameOf(doc->GetViews()[1]);
  ASSERT_NE(second, nullptr);

  prompts.Push(MessageResult::Cancel);
  second->close();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest& question = prompts.messages()[0];
  EXPECT_EQ(question.text, "Removing an image cannot be undone, are you sure?");
  EXPECT_EQ(question.caption, "Remove Image");
  EXPECT_EQ(question.buttons, MessageButtons::OkCancel);
  EXPECT_EQ(question.icon, MessageIcon::Warning);
  // Cancel is the default, so pressing Enter by reflex does not remove a photograph for good.
  EXPECT_EQ(question.defaultButton, MessageResult::Cancel);
  EXPECT_EQ(Frames().size(), 3u);
  EXPECT_EQ(doc->GetImageCount(), 3);

  prompts.Push(MessageResult::Ok);
  // The same window closes now, which shows that the cancelled attempt left it usable.
  second->close();
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_EQ(doc->GetImageCount(), 2);
  // imagePaths counts from 0 and image numbers from 1: with photograph 2 gone, p3.bmp moves to
  // index 1 and becomes photograph 2.
  EXPECT_EQ(doc->imagePaths[1], File("p3.bmp"));
  // The remaining windows show photographs 1 and 2 again, titled after them.
  const std::vector<View*> views = doc->GetViews();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(dynamic_cast<ImageViewBase*>(views[0])->imageNumber, 1);
  EXPECT_EQ(dynamic_cast<ImageViewBase*>(views[1])->imageNumber, 2);
  EXPECT_EQ(views[1]->frameTitle().rfind("t.kpf - p3.bmp - ", 0), 0u);
}

// Another window is offered for a table or a 3D viewer; a photograph window has one per photograph.
TEST_F(AppTest, NewWindowOnlyForTablesAndViewers) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_FALSE(app->QueryCommand(cmd::kWindowNew).enabled);
  // Executing a disabled command has to do nothing at all, not even show a message.
  app->ExecuteCommand(cmd::kWindowNew);
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_TRUE(prompts.messages().empty());

  app->ExecuteCommand(cmd::kTable);
  ASSERT_EQ(Frames().size(), 3u);
  // The table's window is now the active one, and the command's state follows the active window.
  EXPECT_TRUE(app->QueryCommand(cmd::kWindowNew).enabled);
  app->ExecuteCommand(cmd::kWindowNew);
  // Two photographs, the table and its second window.
  ASSERT_EQ(Frames().size(), 4u);
  EXPECT_EQ(ActiveFrame()->view()->kind(), ViewKind::Table);
}

// The last window closes the project with the save question and removes no photograph.
TEST_F(AppTest, ClosingTheLastWindowClosesTheProject) {
  const std::string path = WriteProject(1);
  // The bytes before the start, to show later that answering No wrote nothing.
  const std::string saved = ReadFile(path);
  ASSERT_TRUE(StartWith(path));
  CKorvanelDoc* doc = Project();
  // Point 2 is new on photograph 1, so the project counts as modified and closing it has to ask.
  doc->SetPoint(1, 2, 5, 5);
  prompts.Push(MessageResult::Cancel);
  Frames().front()->close();
  // Comparing the whole list also shows that the question about removing a photograph did not come
  // up.
  EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{"Save changes to t.kpf?"});
  EXPECT_EQ(prompts.messages()[0].buttons, MessageButtons::YesNoCancel);
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Project(), doc);

  prompts.Push(MessageResult::No);
  Frames().front()->close();
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Project(), nullptr);
  // The record still covers both attempts to close, the cancelled one and this one.
  EXPECT_FALSE(Asked(kRemoveImageQuestion));
  EXPECT_EQ(ReadFile(path), saved);
  // The menus and the zoom box fall back to their state without a project in the idle pass.
  app->OnIdle();
  EXPECT_FALSE(app->mainFrame().showingProjectMenu());
  EXPECT_FALSE(app->mainFrame().zoomBox().isEnabled());
}

TEST_F(AppTest, FileCloseAndQuitNeverAskAboutPhotographs) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  Project()->SetPoint(2, 2, 5, 5);
  prompts.Push(MessageResult::No);
  app->ExecuteCommand(cmd::kFileClose);
  // One question for the project, although two photograph windows close with it.
  EXPECT_EQ(prompts.MessageTexts(), std::vector<std::string>{"Save changes to t.kpf?"});
  EXPECT_EQ(Project(), nullptr);
  EXPECT_TRUE(Frames().empty());

  prompts.ClearRecord();
  // The point was discarded, so the file reopens unmodified and quitting has nothing to ask.
  ASSERT_NE(app->projects().OpenProject(File("t.kpf")), nullptr);
  EXPECT_TRUE(app->mainFrame().close());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_EQ(Project(), nullptr);
}

TEST_F(AppTest, QuitIsCancelledByTheSaveQuestion) {
  ASSERT_TRUE(StartWith(WriteProject(2)));
  Project()->SetPoint(1, 3, 5, 5);
  prompts.Push(MessageResult::Cancel);
  // QWidget::close() returns false when the window refuses to close, which is how Cancel shows
  // here.
  EXPECT_FALSE(app->mainFrame().close());
  EXPECT_NE(Project(), nullptr);
  EXPECT_EQ(Frames().size(), 2u);
  // Yes saves before quitting.
  prompts.Push(MessageResult::Yes);
  EXPECT_TRUE(app->mainFrame().close());
  // The saved record in the file's own layout: code 200 with point 3, then code 2 with photograph
  // 1, matching SetPoint(1, 3, ...).
  EXPECT_NE(ReadFile(File("t.kpf")).find("200\r\n3\r\n2\r\n1\r\n"), std::string::npos);
}

TEST_F(AppTest, NewProjectAsksForPhotographsAndTilesAndFitsThem) {
  ASSERT_TRUE(Start());
  WriteBmp(File("a.bmp"), 200, 100, 90);
  WriteBmp(File("b.bmp"), 200, 100, 120);
  // A list of paths answers a file dialog that takes several files at once.
  prompts.Push(std::vector<std::string>{File("a.bmp"), File("b.bmp")});
  app->ExecuteCommand(cmd::kFileNew);
  ASSERT_EQ(prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(prompts.fileDialogs()[0].title, "Add images to the project");
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetImageCount(), 2);
  ASSERT_EQ(Frames().size(), 2u);
  // Side by side on a 1 x 2 grid, each photograph fitted to its window.
  const QSize area = app->mainFrame().mdiArea().viewport()->size();
  // The expected cells come from the layout function itself, given the MDI area's current size, so
  // the test does not depend on the screen.
  const std::vector<QRect> cells = TileCells(2, area.width(), area.height());
  std::vector<QRect> placed;
  for (CChildFrame* frame : Frames()) placed.push_back(frame->geometry());
  // Frames() need not run from left to right. With both cells in one row, the left edge alone puts
  // the windows in cell order.
  std::sort(placed.begin(), placed.end(), [](QRect a, QRect b) { return a.left() < b.left(); });
  EXPECT_EQ(placed[0], cells[0]);
  EXPECT_EQ(placed[1], cells[1]);
  for (CChildFrame* frame : Frames()) {
    CKorvanelView* view = ImageView(frame);
    // The viewport's size as if no scroll bars were needed, so bars that come and go do not change
    // the expected fit.
    const QSize client = view->maximumViewportSize();
    EXPECT_DOUBLE_EQ(view->zoom, FitZoom(client.width(), client.height(), 200, 100));
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Untitled - ")));
  }
}

TEST_F(AppTest, NewProjectWithoutPhotographsLeavesNothing) {
  ASSERT_TRUE(Start());
  // No answer is queued, which counts as Cancel, and the project just begun has to go again.
  app->ExecuteCommand(cmd::kFileNew);  // the dialog is cancelled
  EXPECT_EQ(prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(Project(), nullptr);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(AppTest, OpeningAnOpenProjectActivatesIt) {
  const std::string path = WriteProject(2);
  ASSERT_TRUE(StartWith(path));
  CKorvanelDoc* doc = Project();
  // Another spelling of the same path: it must be recognised as the same file, give the same
  // document and add no windows.
  EXPECT_EQ(app->projects().OpenProject(File("./t.kpf")), doc);
  EXPECT_EQ(app->projects().Projects().size(), 1u);
  EXPECT_EQ(Frames().size(), 2u);
}

TEST_F(AppTest, OpenAndSaveAsThroughTheirDialogs) {
  const std::string path = WriteProject(1);
  ASSERT_TRUE(Start());
  prompts.Push(path);
  app->ExecuteCommand(cmd::kFileOpen);
  ASSERT_NE(Project(), nullptr);
  // Description and pattern are separated by a bar, and two bars end the list.
  EXPECT_EQ(prompts.fileDialogs()[0].filter, "Korvanel Files (*.kpf)|*.kpf||");
  const std::string copy = File("copy.kpf");
  prompts.Push(copy);
  app->ExecuteCommand(cmd::kFileSaveAs);
  // Index 0 was the Open dialog, so this is Save As.
  EXPECT_TRUE(prompts.fileDialogs()[1].overwritePrompt);
  EXPECT_EQ(Project()->GetPathName(), copy);
  EXPECT_EQ(ReadFile(copy).rfind("1123\r\n", 0), 0u);
  EXPECT_TRUE(Frames().front()->windowTitle().startsWith(QStringLiteral("copy.kpf - p1.bmp")));
}

// One writer per project: the application holds the lock while the project is open, and a project
// another Korvanel holds opens read-only, if at all; its Save asks for another name.
TEST_F(AppTest, AProjectHeldByAnotherWriterOpensReadOnlyOrNotAtAll) {
  const std::string path = WriteProject(1);
  const std::string lockPath = ProjectLock::LockPathFor(path);
  ProjectLock other;  // the other Korvanel
  // Held by a separate lock object in this same process, which has to count as another writer too.
  ASSERT_EQ(other.Acquire(path), LockResult::kLocked);
  // Built from holder() so that the expected text names whatever the lock recorded about its
  // owner.
  const std::string question =
      LockedMessage(path, other.holder()) + ".\n\n" + kOpenReadOnlyQuestion;
  ASSERT_TRUE(Start());
  prompts.Push(MessageResult::Cancel);
  EXPECT_EQ(app->projects().OpenProject(path), nullptr);
  EXPECT_TRUE(Asked(question));
  EXPECT_TRUE(Frames().empty());

  prompts.Push(MessageResult::Ok);
  CKorvanelDoc* doc = app->projects().OpenProject(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsReadOnly());
  EXPECT_TRUE(
      Frames().front()->windowTitle().startsWith(QStringLiteral("t.kpf (read-only) - p1.bmp")));
  const std::string before = ReadFile(path);
  // Even read-only, the document can be changed; only writing it back under the same name is
  // barred.
  doc->SetModifiedFlag();
  // Save asks for a name; the held file itself is refused, another one is taken.
  prompts.Push(path);
  // The dialog's answer is the held file itself, so the save fails and the bytes on disk must be
  // unchanged.
  EXPECT_FALSE(app->projects().Save(*doc));
  EXPECT_EQ(prompts.fileDialogs().back().title, "Save As");
  EXPECT_TRUE(Asked(LockedMessage(path, other.holder()) + "."));
  EXPECT_EQ(ReadFile(path), before);
  const std::string copy = File("copy.kpf");
  prompts.Push(copy);
  ASSERT_TRUE(app->projects().Save(*doc));
  // Saving under a free name turns the document into a writable one that holds the lock of its new
  // file.
  EXPECT_FALSE(doc->IsReadOnly());
  EXPECT_TRUE(std::filesystem::exists(ProjectLock::LockPathFor(copy)));
  EXPECT_TRUE(std::filesystem::exists(lockPath));  // still the other writer's

  // The application's own lock keeps a second writer out and goes with the project.
  ProjectLock second;
  EXPECT_EQ(second.Acquire(copy), LockResult::kHeldByOther);
  // Closing has to release the lock and remove its file, or the copy would look held afterwards.
  ASSERT_TRUE(app->projects().CloseProject(*doc));
  EXPECT_FALSE(std::filesystem::exists(ProjectLock::LockPathFor(copy)));
}

// The lock is on the file, whatever name it is opened by.
TEST_F(AppTest, AProjectOpenedThroughALinkIsLockedAsTheFileItself) {
  const std::string path = WriteProject(1);
  const std::string link = File("link.kpf");
  std::filesystem::create_symlink(path, link);
  ASSERT_TRUE(Start());
  {
    // Lives only in this block: its destructor lets go of the file, so the open below gets the
    // lock and is writable.
    ProjectLock other;
    ASSERT_EQ(other.Acquire(path), LockResult::kLocked);
    prompts.Push(MessageResult::Cancel);
    EXPECT_EQ(app->projects().OpenProject(link), nullptr);
    // The message uses the name the project was opened by, though the lock belongs to the file
    // behind it.
    EXPECT_TRUE(Asked(LockedMessage(link, other.holder()) + ".\n\n" + kOpenReadOnlyQuestion));
  }
  CKorvanelDoc* doc = app->projects().OpenProject(link);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsReadOnly());
  // The link and its target are one file, so this returns the open document instead of a second
  // one.
  EXPECT_EQ(app->projects().OpenProject(path), doc);
  ProjectLock second;
  EXPECT_EQ(second.Acquire(path), LockResult::kHeldByOther);
}

// A pipe at the lock's path once hung the open: now the project opens read-only, if at all, and
// the question names the file that blocks it.
TEST_F(AppTest, APipeAtTheLockPathBlocksNeitherTheOpenNorTheApplication) {
  // Declared first so that it spans the whole test, including the open that a pipe could block.
  const test::HangGuard guard;
  const std::string path = WriteProject(1);
  const std::string lockPath = ProjectLock::LockPathFor(path);
  // Opening a pipe for reading or writing normally waits for the other end, and here nobody ever
  // opens it.
  ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
  ASSERT_TRUE(Start());
  prompts.Push(MessageResult::Ok);
  CKorvanelDoc* doc = app->projects().OpenProject(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsReadOnly());
  EXPECT_TRUE(Asked("t.kpf cannot be locked: " + lockPath +
                    " is a named pipe (FIFO), not a lock file; remove it to save the project.\n\n" +
                    kOpenReadOnlyQuestion));
  ASSERT_TRUE(app->projects().CloseProject(*doc));
  // Closing removes only a lock the application took, so what blocked it must still be there.
  EXPECT_TRUE(std::filesystem::is_fifo(lockPath));
}

TEST_F(AppTest, TileSkipsMinimisedWindows) {
  ASSERT_TRUE(StartWith(WriteProject(5)));
  std::vector<CChildFrame*> frames = Frames();
  ASSERT_EQ(frames.size(), 5u);
  frames[2]->showMinimized();
  app->ExecuteCommand(cmd::kTile);
  const QSize area = app->mainFrame().mdiArea().viewport()->size();
  // Four cells for five windows: the minimised one takes no room.
  const std::vector<QRect> cells = TileCells(4, area.width(), area.height());
  std::vector<QRect> placed;
  for (CChildFrame* frame : Frames()) {
    if (!frame->isMinimized()) placed.push_back(frame->geometry());
  }
  ASSERT_EQ(placed.size(), 4u);
  // Only the set of cells matters here; which window got which one is checked further down.
  for (const QRect& cell : cells) {
    EXPECT_NE(std::find(placed.begin(), placed.end(), cell), placed.end());
  }
  EXPECT_TRUE(frames[2]->isMinimized());

  // The photographs in their order from the top left, whichever window is on top.
  frames[2]->showNormal();
  // Brings the fifth window to the front, so that tiling by stacking order would give a different
  // result from tiling by photograph.
  app->windows().ActivateFrame(*frames[4]);
  app->ExecuteCommand(cmd::kTile);
  const std::vector<QRect> five = TileCells(5, area.width(), area.height());
  for (CChildFrame* frame : Frames()) {
    const auto* view = dynamic_cast<const ImageViewBase*>(frame->view());
    ASSERT_NE(view, nullptr);
    // Photograph n belongs in cell n - 1: photograph 1 top left in cell 0, photograph 5 in cell 4.
    EXPECT_EQ(frame->geometry(), five[static_cast<std::size_t>(view->imageNumber - 1)])
        << view->imageNumber;
  }
}

TEST_F(AppTest, RecentFilesAreKeptInThePerUserSettings) {
  const std::string path = WriteProject(1);
  ASSERT_TRUE(StartWith(path));
  // The recent-file entries of the menu are read after an idle pass.
  app->OnIdle();
  QSettings settings(QStringLiteral("Brenvik"), QStringLiteral("Korvanel"));
  EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File1")).toString().toStdString(),
            Project()->GetPathName());
  QAction* first = app->mainFrame().actions().Action(cmd::kRecentFile1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->text().toStdString(), "&1 t.kpf");
  // The ids of the recent files are consecutive, so + 1 is the second slot, hidden while the list
  // has one entry.
  EXPECT_FALSE(app->mainFrame().actions().Action(cmd::kRecentFile1 + 1)->isVisible());

  app.reset();
  RecentFiles loaded;
  // Read into a fresh object after the application is gone, so the entry can only come from the
  // stored settings.
  LoadRecentFiles(loaded);
  ASSERT_FALSE(loaded.entries().empty());
  EXPECT_EQ(loaded.entries().front(), path);
  // A new start offers it again and opens it from the list.
  keepRecentFiles = true;
  ASSERT_TRUE(Start());
  app->ExecuteCommand(cmd::kRecentFile1);
  ASSERT_NE(Project(), nullptr);
  EXPECT_EQ(Project()->GetPathName(), path);
}

TEST_F(AppTest, AFileThatDoesNotOpenIsNoRecentProjectAndEqualNamesShowTheirFolder) {
  const std::string path = WriteProject(1);
  ASSERT_TRUE(StartWith(path));
  RecentFiles& recent = app->services().recentFiles;
  const std::vector<std::string> full = {path, "/a/site-1/house.kpf", "/a/site-2/house.kpf",
                                         "/b/site-1/house.kpf"};
  recent.Set(full);
  // The file exists but is not a project, so it fails on its content and not on its path.
  std::ofstream(File("notes.kpf")) << "shopping list\n";
  EXPECT_EQ(app->projects().OpenProject(File("notes.kpf")), nullptr);
  EXPECT_EQ(recent.entries(), full);  // nothing pushed off, nothing added

  EXPECT_EQ(RecentFileLabel(full, 0).toStdString(), "t.kpf");
  // Three entries are called house.kpf. The last folder, site-1, also occurs under /b, so it would
  // not tell them apart and the whole folder is shown.
  EXPECT_EQ(RecentFileLabel(full, 1).toStdString(), "house.kpf (/a/site-1)");
  // No other house.kpf lies in a folder called site-2, so the last folder is enough.
  EXPECT_EQ(RecentFileLabel(full, 2).toStdString(), "house.kpf (site-2)");
  app->mainFrame().actions().SetRecentFiles(full);
  QAction* second = app->mainFrame().actions().Action(cmd::kRecentFile1 + 1);
  EXPECT_EQ(second->text().toStdString(), "&2 house.kpf (/a/site-1)");
  // The menu text is shortened, so the status bar gives the full path.
  EXPECT_EQ(second->statusTip().toStdString(), "/a/site-1/house.kpf");
}

// A locale with a decimal comma, when the system has one or can build one.
bool UseCommaLocale(QTemporaryDir& scratch) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    // setlocale returns null and changes nothing when a locale is not installed. The first one
    // found stays in force for the caller.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  }
  const std::string directory = scratch.path().toStdString();
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + directory + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // glibc looks for locales in this folder, so it has to be set before setlocale, and the name
  // asked for must match the folder localedef wrote.
  setenv("LOCPATH", directory.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(AppTest, SavingUnderACommaLocaleWritesDots) {
  // The project is loaded before the locale changes, so only the save runs with the decimal comma.
  ASSERT_TRUE(StartWith(WriteProject(1)));
  QTemporaryDir scratch;
  if (!UseCommaLocale(scratch)) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Makes sure the comma is really in force; without it the checks below would pass and prove
  // nothing.
  ASSERT_STREQ(probe, "1,5");
  // Both values have a fraction, so both would show a comma if the writer followed the locale.
  Project()->SetPoint(1, 2, 12.5, 7.25);
  app->ExecuteCommand(cmd::kFileSave);
  // The locale belongs to the whole process, so it is put back before the checks and for the tests
  // that follow.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  const std::string text = ReadFile(File("t.kpf"));
  // Code 10 carries x and code 20 carries y.
  EXPECT_NE(text.find("10\r\n12.5\r\n20\r\n7.25\r\n"), std::string::npos);
  // Searches the whole file, so a comma in some other number would be caught as well.
  EXPECT_EQ(text.find(','), std::string::npos);
}

}  // namespace
}  // namespace korvanel::test

/*
 * Exercises the document and view base classes together with the headless fakes that stand in for
 * windows, prompts and recent files. Two small subclasses count hook calls and keep the last
 * update's arguments, so a test can tell who was notified and with what. Each test builds its own
 * services or fake, so no recorded state passes from one to another. Within a test the order of
 * calls matters, because the expected counts and lists build on the earlier steps.
 */
#include "framework/document.h"

#include <gtest/gtest.h>

#include "framework/headless_services.h"
#include "framework/out_of_memory.h"

namespace korvanel {
namespace {

class RecordingDocument : public Document {
 public:
  using Document::Document;
  void OnChangedViewList() override { ++viewListChanges; }
  int viewListChanges = 0;
};

class RecordingView : public View {
 public:
  explicit RecordingView(ViewKind kind = ViewKind::Image) : View(kind) {}
  void OnUpdate(View* sender, long hint) override {
    ++updates;
    lastSender = sender;
    lastHint = hint;
  }
  int updates = 0;
  View* lastSender = nullptr;
  // Starts at a value that no test sends, so a missing update cannot pass for one with hint 3.
  long lastHint = -1;
};

TEST(Document, PathNameGivesTheTitleAndARecentFileEntry) {
  HeadlessServices services;
  RecordingDocument doc(services.Get());
  EXPECT_FALSE(doc.IsModified());
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.IsModified());
  doc.SetPathName("/home/ann/survey/house.kpf");
  EXPECT_EQ(doc.GetTitle(), "house.kpf");
  EXPECT_EQ(doc.GetPathName(), "/home/ann/survey/house.kpf");
  // With false the path changes but the recent list does not, so the single entry is still
  // house.kpf.
  doc.SetPathName("/tmp/other.kpf", false);
  ASSERT_EQ(services.recentFiles.entries().size(), 1u);
  EXPECT_EQ(services.recentFiles.entries()[0], "/home/ann/survey/house.kpf");
}

TEST(Document, ViewsJoinAndLeaveWithTheHookAndRedrawExceptTheSender) {
  HeadlessServices services;
  RecordingDocument doc(services.Get());
  RecordingView a, b;
  doc.AddView(&a);
  doc.AddView(&b);
  doc.AddView(&b);  // already attached
  // Two, not three: attaching b again must not fire the hook a second time.
  EXPECT_EQ(doc.viewListChanges, 2);
  EXPECT_EQ(a.GetDocument(), &doc);
  doc.UpdateAllViews(&a, 3);
  EXPECT_EQ(a.updates, 0);
  EXPECT_EQ(b.updates, 1);
  EXPECT_EQ(b.lastSender, &a);
  EXPECT_EQ(b.lastHint, 3);
  // A null sender excludes no view, so a gets its first update here.
  doc.UpdateAllViews(nullptr);
  EXPECT_EQ(a.updates, 1);
  doc.RemoveView(&a);
  EXPECT_EQ(a.GetDocument(), nullptr);
  EXPECT_EQ(doc.GetViews().size(), 1u);
  // Leaving fires the hook as well: two joins and one removal make three.
  EXPECT_EQ(doc.viewListChanges, 3);
}

TEST(Document, AViewOutlivingOrDyingBeforeItsDocumentIsSafe) {
  HeadlessServices services;
  // Created before the document and so destroyed after it: the document has to clear the view's
  // pointer when it goes.
  auto view = std::make_unique<RecordingView>();
  {
    RecordingDocument doc(services.Get());
    {
      // Dies while the document lives, so it must take itself off the view list, which would
      // otherwise hold a dangling pointer.
      RecordingView shortLived;
      doc.AddView(&shortLived);
      doc.AddView(view.get());
    }
    EXPECT_EQ(doc.GetViews().size(), 1u);
  }
  EXPECT_EQ(view->GetDocument(), nullptr);
}

TEST(HeadlessWindowHost, OpensViewsWithInitialUpdateAndCanFail) {
  HeadlessServices services;
  RecordingDocument doc(services.Get());
  // Every window gets a RecordingView, which is what makes the static_cast below valid.
  services.windows.SetFactory([](ViewKind kind) { return std::make_unique<RecordingView>(kind); });
  ASSERT_TRUE(services.windows.OpenWindow(doc, ViewKind::Table));
  ASSERT_EQ(doc.GetViews().size(), 1u);
  EXPECT_EQ(static_cast<RecordingView*>(doc.GetViews()[0])->updates, 1);
  EXPECT_EQ(doc.GetViews()[0]->kind(), ViewKind::Table);
  // Only the next open fails; the one after it succeeds. The failed open must leave no view
  // behind, so closing the Table view leaves exactly one.
  services.windows.FailNextOpens(1);
  EXPECT_FALSE(services.windows.OpenWindow(doc, ViewKind::Image));
  EXPECT_TRUE(services.windows.OpenWindow(doc, ViewKind::Image));
  services.windows.CloseWindow(doc.GetViews()[0]);
  ASSERT_EQ(doc.GetViews().size(), 1u);
  EXPECT_EQ(doc.GetViews()[0]->kind(), ViewKind::Image);
  doc.GetViews()[0]->SetFrameTitle("a - b.jpg - 50%");
  EXPECT_EQ(doc.GetViews()[0]->frameTitle(), "a - b.jpg - 50%");
}

TEST(ScriptedPrompts, AnswersInOrderRecordsEverythingAndFallsBackSafely) {
  ScriptedPrompts prompts;
  prompts.Push(MessageResult::Cancel);
  prompts.Push(std::vector<std::string>{"a.jpg", "b.bmp"});
  EXPECT_EQ(prompts.Message("first?", MessageButtons::OkCancel, MessageIcon::Warning, "Remove"),
            MessageResult::Cancel);
  auto files = prompts.OpenFiles(FileDialogRequest{"Add images to the project", "", "", "", true});
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->size(), 2u);
  EXPECT_TRUE(prompts.AllAnswersUsed());

  // Nothing queued: a message takes its default button, dialogs are cancelled.
  MessageRequest risky{"Remove?", "Remove Image", MessageButtons::OkCancel, MessageIcon::Warning,
                       MessageResult::Cancel};
  // The default button is Cancel here, so an unanswered risky question is not taken as consent.
  EXPECT_EQ(prompts.ShowMessage(risky), MessageResult::Cancel);
  EXPECT_EQ(prompts.Message("Done"), MessageResult::Ok);
  EXPECT_FALSE(prompts.SaveFile({}).has_value());
  EXPECT_FALSE(prompts.EnterNumber({}).has_value());

  ASSERT_EQ(prompts.messages().size(), 3u);
  EXPECT_EQ(prompts.messages()[0].caption, "Remove");
  EXPECT_EQ(prompts.messages()[0].icon, MessageIcon::Warning);
  EXPECT_EQ(prompts.messages()[2].caption, "Korvanel");
  // OpenFiles and the cancelled SaveFile are recorded here; EnterNumber is not counted among the
  // file dialogs.
  EXPECT_EQ(prompts.fileDialogs().size(), 2u);
  EXPECT_EQ(prompts.MessageTexts()[2], "Done");
}

TEST(OutOfMemory, CommandsTurnBadAllocIntoTheMessage) {
  ScriptedPrompts prompts;
  EXPECT_TRUE(GuardOutOfMemory(prompts, [] {}));
  EXPECT_TRUE(prompts.messages().empty());
  // The exception stops at the guard, which returns false and shows one message.
  EXPECT_FALSE(GuardOutOfMemory(prompts, [] { throw std::bad_alloc(); }));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].text, "Out of Memory. Please consult the manual.");
  EXPECT_EQ(prompts.messages()[0].buttons, MessageButtons::Ok);
}

TEST(RecentFiles, KeepsFourNewestFirstWithoutDuplicates) {
  RecentFiles recent;
  // After d the list is d, c, b, a; e pushes out a, giving e, d, c, b; the second c only moves to
  // the front.
  for (const char* path : {"a", "b", "c", "d", "e", "c"}) recent.Add(path);
  EXPECT_EQ(recent.entries(), (std::vector<std::string>{"c", "e", "d", "b"}));
  recent.Set({"x", "y"});
  EXPECT_EQ(recent.entries(), (std::vector<std::string>{"x", "y"}));
}

// What another instance stored meanwhile is the base; this list's own opens and removals since it
// was read go on top, in their order, and nothing else of this list's old view survives.
TEST(RecentFiles, MergesItsChangesIntoTheListAnotherInstanceStored) {
  RecentFiles recent;
  recent.Set({"a", "b", "c"});
  EXPECT_FALSE(recent.changed());
  recent.Add("d");
  recent.Remove("b");
  recent.Add("a");
  EXPECT_TRUE(recent.changed());
  // Meanwhile the other instance opened e and f, and dropped c.
  recent.MergeInto({"f", "e", "a", "b"});
  // Replayed on f, e, a, b: adding d puts it first, b is gone, and adding a moves it ahead of d.
  // The old c stays out because it was only read, not opened here.
  EXPECT_EQ(recent.entries(), (std::vector<std::string>{"a", "d", "f", "e"}));
  // Merging uses up the recorded changes, so the next merge does not replay them.
  EXPECT_FALSE(recent.changed());
  // With no changes of its own it takes the stored list as it is.
  recent.MergeInto({"g", "h"});
  EXPECT_EQ(recent.entries(), (std::vector<std::string>{"g", "h"}));
}

}  // namespace
}  // namespace korvanel

// The project life both front ends share, without a window system: one project per file whatever
// its name, the writer's lock on the file a project saves to, read-only beside another writer,
// and the release of a project closed while its calculation runs.
#include "model/projects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/run_later.h"
#include "model/photo_fixture.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

namespace fs = std::filesystem;

// Holds the deferred work until the test lets it run, as an event loop does.
class QueuedRunLater : public RunLater {
 public:
  void Post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  void RunAll() {
    while (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }
  std::size_t pending() const { return tasks_.size(); }

 private:
  std::deque<std::function<void()>> tasks_;
};

class ProjectsTest : public test::PhotoTest {
 protected:
  // A saved project of two photographs at dir/house.kpf, not open.
  std::string SavedProject() {
    CKorvanelDoc* doc = NewProject({Photo("a.bmp", 20, 16), Photo("b.bmp", 20, 16)});
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return "";
    const std::string path = dir.File("house.kpf");
    EXPECT_TRUE(doc->OnSaveDocument(path));
    projects.CloseProject(*doc);
    services.prompts.ClearRecord();
    return path;
  }
  // Whether another writer could take the file now.
  static bool Free(const std::string& path) {
    ProjectLock other;
    return other.Acquire(path) == LockResult::kLocked;
  }
};

TEST_F(ProjectsTest, OneFileIsOneProjectWhateverItsNameAndItsLockGoesWithIt) {
  const std::string path = SavedProject();
  fs::create_directory(dir.File("sub"));
  fs::create_symlink(path, dir.File("sub/link.kpf"));

  CKorvanelDoc* doc = projects.OpenProject(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsReadOnly());
  EXPECT_FALSE(Free(path));
  EXPECT_FALSE(Free(dir.File("sub/link.kpf")));
  for (const std::string name : {"sub/link.kpf", "sub/../house.kpf", "./house.kpf"}) {
    EXPECT_EQ(projects.OpenProject(dir.File(name)), doc) << name;
  }
  EXPECT_EQ(projects.All(), std::vector<CKorvanelDoc*>{doc});
  EXPECT_EQ(projects.FindOpenProject(dir.File("sub/link.kpf")), doc);

  // Save As another file takes that file's lock and lets the old one go; saving again to the
  // file it holds needs no second lock.
  const std::string copy = dir.File("copy.kpf");
  ASSERT_TRUE(projects.SaveAs(*doc, copy));
  EXPECT_EQ(doc->GetPathName(), copy);
  EXPECT_TRUE(Free(path));
  EXPECT_FALSE(Free(copy));
  ASSERT_TRUE(projects.SaveAs(*doc, copy));
  EXPECT_TRUE(projects.Save(*doc));
  EXPECT_TRUE(services.prompts.messages().empty());

  projects.CloseProject(*doc);
  EXPECT_TRUE(projects.All().empty());
  EXPECT_TRUE(services.windows.views().empty());
  EXPECT_TRUE(Free(copy));
}

TEST_F(ProjectsTest, AFileAnotherWriterHoldsOpensReadOnlyAndSavesOnlyElsewhere) {
  const std::string path = SavedProject();
  const std::string link = dir.File("link.kpf");
  fs::create_symlink(path, link);
  ProjectLock other;  // the other Korvanel
  ASSERT_EQ(other.Acquire(path), LockResult::kLocked);
  const std::string question =
      LockedMessage(link, other.holder()) + ".\n\n" + kOpenReadOnlyQuestion;

  services.prompts.Push(MessageResult::Cancel);
  EXPECT_EQ(projects.OpenProject(link), nullptr);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{question});
  EXPECT_TRUE(services.windows.views().empty());

  services.prompts.Push(MessageResult::Ok);
  CKorvanelDoc* doc = projects.OpenProject(link);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsReadOnly());
  EXPECT_EQ(doc->GetTitle(), "link.kpf (read-only)");
  EXPECT_FALSE(Projects::CanSave(*doc));
  const std::string before = test::ReadText(path);
  doc->SetModifiedFlag();
  EXPECT_FALSE(projects.Save(*doc));

  // Any name of the held file is refused.
  services.prompts.ClearRecord();
  for (const std::string& name : {path, link}) {
    EXPECT_FALSE(projects.SaveAs(*doc, name)) << name;
  }
  EXPECT_EQ(services.prompts.MessageTexts(),
            (std::vector<std::string>{LockedMessage(path, other.holder()) + ".",
                                      LockedMessage(link, other.holder()) + "."}));
  EXPECT_EQ(test::ReadText(path), before);
  EXPECT_TRUE(doc->IsReadOnly());

  const std::string copy = dir.File("copy.kpf");
  ASSERT_TRUE(projects.SaveAs(*doc, copy));
  EXPECT_FALSE(doc->IsReadOnly());
  EXPECT_EQ(doc->GetTitle(), "copy.kpf");
  EXPECT_FALSE(Free(copy));
}

// The batch tool: the file a command will save is claimed before the project is read, the
// project itself only read.
TEST_F(ProjectsTest, AFileClaimedBeforeReadingIsSavedUnderThatClaim) {
  const std::string path = SavedProject();
  const std::string out = dir.File("out.kpf");
  LockHolder holder;
  {
    ProjectLock other;
    ASSERT_EQ(other.Acquire(out), LockResult::kLocked);
    EXPECT_FALSE(Projects::Claim(out, holder));
    EXPECT_EQ(holder.pid, getpid());
  }
  std::optional<SaveClaim> claim = Projects::Claim(out, holder);
  ASSERT_TRUE(claim);
  CKorvanelDoc* doc = projects.OpenProject(path, Projects::Access::kRead);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(Free(path));
  EXPECT_FALSE(Free(out));
  projects.Adopt(*doc, std::move(*claim));
  // Another lock of this process on the file would count as another writer's.
  ASSERT_TRUE(projects.SaveAs(*doc, out));
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_EQ(doc->GetPathName(), out);
  projects.CloseProject(*doc);
  EXPECT_TRUE(Free(out));
}

class ProjectClosedDuringCalculationTest : public ProjectsTest {
 protected:
  // A project of three photographs of a scene, which calculates with many pumps.
  CKorvanelDoc* SceneProject(Projects& owner) {
    const Scene scene = MakeScene(SceneOptions{});
    const std::string photo = Photo("p.bmp", 640, 480);
    services.prompts.Push(std::vector<std::string>(3, photo));
    CKorvanelDoc* doc = owner.NewProject();
    if (doc == nullptr) return nullptr;
    for (int i = 1; i <= scene.imageCount(); ++i) {
      doc->focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / 640.0;
      for (int p = 1; p <= scene.pointCount(); ++p)
        doc->SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
    }
    return doc;
  }
  // Calculates, closing the project at its fifth pump; what the close left at that moment.
  struct AtClose {
    std::size_t views = 0, pending = 0;
  };
  AtClose CalculateAndClose(Projects& owner, CKorvanelDoc& doc) {
    AtClose seen;
    services.pump.SetCallback([&] {
      if (services.pump.count() != 5) return;
      owner.CloseProject(doc);
      seen = {services.windows.views().size(), owner.PendingReleases()};
    });
    doc.Calculate();
    services.pump.SetCallback({});
    return seen;
  }

  QueuedRunLater queue;
  Services deferred{services.prompts,     services.windows, services.pump, services.status,
                    services.recentFiles, services.wait,    queue};
};

TEST_F(ProjectClosedDuringCalculationTest, ItsWindowsGoAtOnceAndTheProjectAfterTheCommand) {
  CKorvanelDoc* doc = SceneProject(projects);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projects.SaveAs(*doc, dir.File("scene.kpf")));
  const AtClose seen = CalculateAndClose(projects, *doc);
  EXPECT_EQ(seen.views, 0u);
  EXPECT_EQ(seen.pending, 1u);
  // Without an event loop the release runs as the command returns.
  EXPECT_EQ(projects.PendingReleases(), 0u);
  EXPECT_TRUE(projects.All().empty());
  EXPECT_TRUE(Free(dir.File("scene.kpf")));
  EXPECT_EQ(services.status.last(), "Calculation interrupted");
}

TEST_F(ProjectClosedDuringCalculationTest, AnEventLoopReleasesItWhenControlIsBack) {
  Projects owner(deferred);
  CKorvanelDoc* doc = SceneProject(owner);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(owner.SaveAs(*doc, dir.File("scene.kpf")));
  const AtClose seen = CalculateAndClose(owner, *doc);
  EXPECT_EQ(seen.views, 0u);
  EXPECT_EQ(owner.PendingReleases(), 1u);
  EXPECT_EQ(queue.pending(), 1u);
  EXPECT_FALSE(Free(dir.File("scene.kpf")));  // the lock goes with the project
  queue.RunAll();
  EXPECT_EQ(owner.PendingReleases(), 0u);
  EXPECT_TRUE(Free(dir.File("scene.kpf")));
}

TEST_F(ProjectClosedDuringCalculationTest, AReleaseLeftWaitingOutlivesTheProjectsHarmlessly) {
  {
    Projects owner(deferred);
    CKorvanelDoc* doc = SceneProject(owner);
    ASSERT_NE(doc, nullptr);
    CalculateAndClose(owner, *doc);
    ASSERT_EQ(queue.pending(), 1u);
  }
  queue.RunAll();
  EXPECT_TRUE(services.windows.views().empty());
}

}  // namespace
}  // namespace korvanel

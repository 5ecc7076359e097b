// Every file the program writes is replaced the same safe way: the new file is written beside
// the target (whatever TMPDIR says, on whatever file system the target lives), keeps the old
// file's mode, writes through a symbolic link, and a write that cannot be done leaves the old file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/dxf_export.h"
#include "export/gltf_export.h"
#include "export/obj_export.h"
#include "export/ply_export.h"
#include "export/vrml_export.h"
#include "export_fixture.h"
#include "framework/replacing_file.h"
#include "support/child_process.h"

namespace korvanel::test {
namespace {

struct Writer {
  const char* name;
  const char* extension;
  std::function<bool(CKorvanelDoc&, const std::string&)> write;
};

const Writer kWriters[] = {
    {"project", ".kpf", [](CKorvanelDoc& d, const std::string& p) { return d.OnSaveDocument(p); }},
    {"DXF", ".dxf",
     [](CKorvanelDoc& d, const std::string& p) {
       return ExportDxfToPath(d, p) == ExportStatus::kDone;
     }},
    {"VRML", ".wrl",
     [](CKorvanelDoc& d, const std::string& p) {
       return ExportVrmlToPath(d, p) == ExportStatus::kDone;
     }},
    {"OBJ", ".obj",
     [](CKorvanelDoc& d, const std::string& p) {
       return ExportObjToPath(d, p) == ExportStatus::kDone;
     }},
    {"glTF", ".glb",
     [](CKorvanelDoc& d, const std::string& p) {
       return ExportGltfToPath(d, p) == ExportStatus::kDone;
     }},
    {"PLY", ".ply",
     [](CKorvanelDoc& d, const std::string& p) {
       return ExportPointCloudToPath(d, p) == ExportStatus::kDone;
     }},
};

class FileReplacementTest : public ExportTest {
 protected:
  void SetUp() override {
    AddSquare(AddSolvedPhotograph(), 1, 5);
    doc.AddLine(1, 2);
  }
  void Old(const std::string& path) { std::ofstream(path, std::ios::binary) << "previous"; }
};

TEST_F(FileReplacementTest, ModeLinksAndTheTemporaryBesideTheTarget) {
  // A TMPDIR that cannot be used: a writer that put its temporary there would fail.
  const char* before = std::getenv("TMPDIR");
  const std::string savedTmp = before != nullptr ? before : "";
  setenv("TMPDIR", "/nonexistent/korvanel-tmp", 1);
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string target = dir.File(std::string("mode") + w.extension);
    Old(target);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(w.write(doc, target));
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(ReadFile(target), "previous");

    const std::string real = dir.File(std::string("real") + w.extension);
    const std::string link = dir.File(std::string("link") + w.extension);
    Old(real);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(w.write(doc, link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFile(real), "previous");
  }
  // Another file system than the test's folder, where a rename from elsewhere cannot land.
  if (std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0) {
    const std::string shm = "/dev/shm/korvanel-replace-" + std::to_string(getpid());
    std::filesystem::create_directory(shm);
    for (const Writer& w : kWriters) {
      SCOPED_TRACE(w.name);
      EXPECT_TRUE(w.write(doc, shm + "/out" + w.extension));
    }
    std::filesystem::remove_all(shm);
  }
  if (before != nullptr) {
    setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // Nothing half-written is left behind.
  for (const std::string& name : dir.Names())
    EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
}

// Writers killed in the middle of a write (60 killed exports once left 76 temporaries) leave
// nothing for good: the next write beside the target removes what they left, whether their
// parent has reaped them yet or not, and never the temporary of a writer still writing.
TEST_F(FileReplacementTest, WhatKilledWritersLeftGoesWithTheNextWrite) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string folder = dir.File(std::string("killed-") + (w.extension + 1));
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/out" + w.extension;
    const auto kind = std::string(w.name) == "project" ? ReplacingFile::Temporary::kProjectSave
                                                       : ReplacingFile::Temporary::kExport;
    const auto halfWritten = [&] {
      auto* out = new ReplacingFile(target, kind);  // open until the child is killed
      if (!out->Open()) _exit(1);
      out->Put("half");
      std::fflush(out->Stream());
    };
    ChildProcess killed(halfWritten), zombie(halfWritten), running(halfWritten);
    killed.Kill();
    zombie.KillToZombie();
    const auto temporaries = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".korvanel-") != std::string::npos) names.push_back(name);
      }
      return names;
    };
    const std::vector<std::string> before = temporaries();
    ASSERT_EQ(before.size(), 3u);

    ASSERT_TRUE(w.write(doc, target));
    const std::vector<std::string> after = temporaries();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].find("-" + std::to_string(running.pid()) + "-"), std::string::npos)
        << after[0];
  }
}

// Run as an ordinary user even where the tests run as root, who may write any file: a child
// process takes the identity of nobody. The same child writes a file it may write, so that a
// refusal is the protected file's doing and not the folder's.
TEST_F(FileReplacementTest, AWriteProtectedFileStaysAsItWas) {
  const uid_t nobody = 65534;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string open = dir.File("open");
  std::filesystem::create_directory(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  // The write's outcome in a child of the given identity: 1 done, 0 refused.
  const auto writeAs = [&](const Writer& w, const std::string& target) {
    const pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
      _exit(w.write(doc, target) ? 1 : 0);
    }
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child || !WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw);
  };
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string locked = open + "/locked" + w.extension;
    const std::string free = open + "/free" + w.extension;
    Old(locked);
    Old(free);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(chmod(free.c_str(), 0666), 0);
    EXPECT_EQ(writeAs(w, free), 1);
    EXPECT_EQ(writeAs(w, locked), 0);
    EXPECT_EQ(ReadFile(locked), "previous");
  }
}

}  // namespace
}  // namespace korvanel::test

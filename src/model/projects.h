// The open projects and their life, one for the application and the batch tool: File > New and
// Open (a file that is open already brings its project to the front), the writer's lock on the
// file a project saves to, read-only when another Korvanel holds it, Save and Save As, Close, and
// the release of a project closed while its calculation is on the stack: its windows go at once,
// the project when the Calculate command has returned (the services' RunLater). Files are told
// apart by their identity (file_identity.h). The front ends keep their own questions: the file
// dialogs, "Save changes to ...?", removing a photograph.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/project_lock.h"
#include "framework/services.h"

namespace korvanel {

class CKorvanelDoc;
struct RefusedPhotograph;

inline constexpr const char* kOpenReadOnlyQuestion =
    "Open it read-only? Saving will then ask for another name.";
inline constexpr const char* kReadOnlyTitleSuffix = " (read-only)";

// The writer's lock on the file a project saves to.
struct SaveClaim {
  std::string file;  // the file's identity
  ProjectLock lock;  // not held where no lock can be made: nobody can save there either
};

class Projects {
 public:
  // What OpenProject does about the writer's lock on the project's file.
  enum class Access {
    kWrite,  // takes it; when another writer holds it, asks, and opens read-only on OK
    kRead,   // takes none: the project is only read, or saved to a file claimed before
  };

  explicit Projects(const Services& services);
  ~Projects();  // closes every project without a question
  Projects(const Projects&) = delete;
  Projects& operator=(const Projects&) = delete;

  // File > New: the Add Images dialog at once; null when no photograph was added. `refused`,
  // when given, gets the photographs that were not added, each with why (also when none was).
  CKorvanelDoc* NewProject(std::vector<RefusedPhotograph>* refused = nullptr);
  // Opens the project file, or returns the project that has it open already (its window brought
  // to the front); null after the failure's message, or when the user declined to open it
  // read-only. A file that does not open is taken off the recent files.
  CKorvanelDoc* OpenProject(const std::string& path, Access access = Access::kWrite);

  // The writer's lock on `path`, for a project that will be saved there, taken before the project
  // is made or read (the batch tool); nullopt, with who holds it in `holder`, when another writer
  // has the file.
  static std::optional<SaveClaim> Claim(const std::string& path, LockHolder& holder);
  // From now on the project saves to the claimed file under this lock.
  void Adopt(CKorvanelDoc& doc, SaveClaim claim);

  // Whether Save can write the project's own file: it has one and is not read-only.
  static bool CanSave(const CKorvanelDoc& doc);
  // Writes the project to its own file; false when it cannot (CanSave) or the write failed.
  bool Save(CKorvanelDoc& doc);
  // Writes the project to `path`, which becomes its file; the project is no longer read-only. A
  // file other than the one the project holds is locked first; one another writer holds is
  // refused with a message and nothing is written.
  bool SaveAs(CKorvanelDoc& doc, const std::string& path);

  // Closes every window of the project without a question and lets it go; a calculation still
  // running is stopped, and the project released once its Calculate command has returned.
  void CloseProject(CKorvanelDoc& doc);
  void CloseAll();

  CKorvanelDoc* FindOpenProject(const std::string& path) const;
  std::vector<CKorvanelDoc*> All() const;
  // Projects whose windows are gone but whose calculation has not returned yet.
  std::size_t PendingReleases() const { return closing_.size(); }

  // Where the projects opened here look for photographs missing from their stored paths.
  std::vector<std::string> photographFolders;

 private:
  struct Entry {
    std::unique_ptr<CKorvanelDoc> doc;
    SaveClaim claim;
  };

  // A document titled `title` with the window of its first photograph; null after a message.
  std::unique_ptr<CKorvanelDoc> Create(const std::string& title, bool window = true);
  Entry* Find(const CKorvanelDoc& doc);
  // Closes every window of the project and lets it go, later when its calculation runs.
  void Release(CKorvanelDoc& doc);
  void Destroy(const CKorvanelDoc* doc);

  Services services_;
  std::vector<Entry> open_;
  std::vector<Entry> closing_;
  // Releases still waiting to run do nothing once this is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvanel

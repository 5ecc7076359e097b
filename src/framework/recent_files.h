// Most-recently-used project paths, newest first. Persisting the list is the application's job.
// The changes since the list was last set are kept, so that another running instance's list can
// take them over instead of being overwritten by this one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvanel {

class RecentFiles {
 public:
  explicit RecentFiles(std::size_t capacity = 4) : capacity_(capacity) {}

  // Moves an existing entry to the front instead of listing it twice.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  // Replaces the list and forgets the pending changes.
  void Set(std::vector<std::string> entries);
  const std::vector<std::string>& entries() const { return entries_; }
  bool changed() const { return !changes_.empty(); }
  // This list's changes since the last Set, made on `stored` (the list as another instance left
  // it); this list becomes the result, with no pending changes.
  void MergeInto(std::vector<std::string> stored);
  std::size_t capacity() const { return capacity_; }

 private:
  struct Change {
    bool added;
    std::string path;
  };
  void Apply(const Change& change);

  std::size_t capacity_;
  std::vector<std::string> entries_;
  std::vector<Change> changes_;
};

}  // namespace korvanel

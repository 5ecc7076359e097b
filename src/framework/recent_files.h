// Most-recently-used project paths, newest first. Persisting the list is the application's job.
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
  void Set(std::vector<std::string> entries);
  const std::vector<std::string>& entries() const { return entries_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::vector<std::string> entries_;
};

}  // namespace korvanel

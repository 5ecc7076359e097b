/*
 * Keeps a bounded path list without duplicates by erasing a path before inserting it at the front.
 */
#include "framework/recent_files.h"

#include <algorithm>

namespace korvanel {

void RecentFiles::Add(const std::string& path) {
  if (path.empty() || capacity_ == 0) return;
  Remove(path);
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > capacity_) entries_.resize(capacity_);
}

void RecentFiles::Remove(const std::string& path) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
}

void RecentFiles::Set(std::vector<std::string> entries) {
  entries_.clear();
  // Adding from the back leaves the input's first entry in front: {a, b, a} becomes a, b.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) Add(*it);
}

}  // namespace korvanel

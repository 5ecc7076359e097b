/*
 * Keeps a short newest-first list by passing additions and removals through Apply, which erases an
 * old copy of the path before inserting it, so no path is listed twice.
 */
#include "framework/recent_files.h"

#include <algorithm>

namespace korvanel {

void RecentFiles::Apply(const Change& change) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), change.path), entries_.end());
  if (!change.added) return;
  entries_.insert(entries_.begin(), change.path);
  if (entries_.size() > capacity_) entries_.resize(capacity_);
}

void RecentFiles::Add(const std::string& path) {
  if (path.empty() || capacity_ == 0) return;
  changes_.push_back({true, path});
  Apply(changes_.back());
}

void RecentFiles::Remove(const std::string& path) {
  changes_.push_back({false, path});
  Apply(changes_.back());
}

void RecentFiles::Set(std::vector<std::string> entries) {
  entries_.clear();
  changes_.clear();
  // Goes from oldest to newest, since Apply inserts at the front: a, b, a ends as a, b.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->empty() && capacity_ > 0) Apply({true, *it});
  }
}

void RecentFiles::MergeInto(std::vector<std::string> stored) {
  // Set clears changes_, so they are taken out first.
  std::vector<Change> changes = std::move(changes_);
  Set(std::move(stored));
  for (const Change& change : changes) Apply(change);
}

}  // namespace korvanel

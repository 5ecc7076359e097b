/*
 * Stores a sparse Jacobian as rows of packed values. Column patterns are registered first; each
 * added row then names one pattern by id and gets a zeroed slice of a single value array, three
 * point values ahead of the pattern's. Lookups turn a column into an offset in that slice by
 * walking the pattern's ranges. Rows and columns count from 1, the arrays from 0, hence the k - 1
 * throughout. Changes to patterns or rows clear the structure id.
 */
#include "solver/compressed_jacobian.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace korvanel {

namespace {

std::uint64_t NextStructureId() {
  // Numbering starts at 1 because 0 marks an id not yet drawn.
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

}  // namespace

CompressedJacobian::CompressedJacobian(int parameterCount, int pointParameterCount) {
  Reset(parameterCount, pointParameterCount);
}

void CompressedJacobian::Reset(int parameterCount, int pointParameterCount) {
  assert(pointParameterCount >= 0 && pointParameterCount % 3 == 0 &&
         pointParameterCount <= parameterCount);
  parameterCount_ = parameterCount;
  pointParameterCount_ = pointParameterCount;
  ranges_.clear();
  // The leading 0 lets pattern p end at entry p + 1, the last one included; rowBegin_ works the
  // same way.
  patternBegin_.assign(1, 0);
  patternWidth_.clear();
  rowPoint_.clear();
  rowPattern_.clear();
  rowBegin_.assign(1, 0);
  values_.clear();
  pointRows_.assign(static_cast<std::size_t>(pointParameterCount / 3), RowSpan{});
  pointRowsClosed_ = false;
  Touch();
}

void CompressedJacobian::Reserve(int rows, std::size_t storedValues) {
  rowPoint_.reserve(rows);
  rowPattern_.reserve(rows);
  rowBegin_.reserve(static_cast<std::size_t>(rows) + 1);
  values_.reserve(storedValues);
}

int CompressedJacobian::AddPattern(std::span<const ColumnRange> ranges) {
  std::vector<ColumnRange> sorted;
  for (const ColumnRange& r : ranges) {
    // Nothing is stored before all ranges pass, so -1 leaves the patterns as they were. With W =
    // 10, a range starting at 8 may hold at most 3 columns.
    if (r.count < 0 || r.first < 4 || r.count > Width() - r.first + 1) return -1;
    if (r.count > 0) sorted.push_back(r);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const ColumnRange& a, const ColumnRange& b) { return a.first < b.first; });
  const std::size_t start = ranges_.size();
  int width = 0;
  for (const ColumnRange& r : sorted) {
    // The size test keeps a range from merging into the previous pattern's last one. Columns 4 ..
    // 6 followed by 6 .. 9 give end = 10, so width grows by 3 and the merged count is 6.
    if (ranges_.size() > start && r.first <= ranges_.back().first + ranges_.back().count) {
      ColumnRange& last = ranges_.back();
      const int end = std::max(last.first + last.count, r.first + r.count);
      width += end - (last.first + last.count);
      last.count = end - last.first;
    } else {
      ranges_.push_back(r);
      width += r.count;
    }
  }
  patternBegin_.push_back(static_cast<int>(ranges_.size()));
  patternWidth_.push_back(width);
  Touch();
  return static_cast<int>(patternWidth_.size()) - 1;
}

bool CompressedJacobian::AddRow(int pointIndex, int pattern) {
  if (pattern < 0 || pattern >= static_cast<int>(patternWidth_.size())) return false;
  if (pointIndex != 0) {
    // With P = 6 only 1 and 4 pass.
    if (pointIndex < 1 || pointIndex > pointParameterCount_ - 2 || (pointIndex - 1) % 3 != 0 ||
        pointRowsClosed_)
      return false;
    RowSpan& span = pointRows_[(pointIndex - 1) / 3];
    const int k = Rows() + 1;
    const bool continues = !rowPoint_.empty() && rowPoint_.back() == pointIndex;
    if (!continues) {
      if (span.first != span.last) return false;  // its run was closed by another point
      span.first = k;
    }
    span.last = k + 1;
  } else {
    pointRowsClosed_ = true;
  }
  rowPoint_.push_back(pointIndex);
  rowPattern_.push_back(pattern);
  // Growing the array may move it, which invalidates spans and references obtained earlier from
  // RowValues or At.
  values_.resize(values_.size() + 3 + patternWidth_[pattern], 0.0);
  rowBegin_.push_back(values_.size());
  Touch();
  return true;
}

int CompressedJacobian::ValueIndex(int k, int column) const {
  assert(k >= 1 && k <= Rows() && column >= 1 && column <= Width());
  if (column <= 3) return column - 1;
  int index = 3;
  // For ranges 4 .. 6 and 10 .. 12, column 11 gives 3 + 3 + 1 = 7, while column 8 falls in the gap
  // and gives -1.
  for (const ColumnRange& r : RowRanges(k)) {
    if (column < r.first) return -1;
    if (column < r.first + r.count) return index + (column - r.first);
    index += r.count;
  }
  return -1;
}

double CompressedJacobian::Get(int k, int column) const {
  const int index = ValueIndex(k, column);
  return index < 0 ? 0.0 : values_[rowBegin_[k - 1] + index];
}

double& CompressedJacobian::At(int k, int column) {
  const int index = ValueIndex(k, column);
  assert(index >= 0);
  return values_[rowBegin_[k - 1] + index];
}

std::span<double> CompressedJacobian::RowValues(int k) {
  assert(k >= 1 && k <= Rows());
  return {values_.data() + rowBegin_[k - 1], rowBegin_[k] - rowBegin_[k - 1]};
}

std::span<const double> CompressedJacobian::RowValues(int k) const {
  assert(k >= 1 && k <= Rows());
  return {values_.data() + rowBegin_[k - 1], rowBegin_[k] - rowBegin_[k - 1]};
}

std::span<const ColumnRange> CompressedJacobian::RowRanges(int k) const {
  const int p = rowPattern_[k - 1];
  return {ranges_.data() + patternBegin_[p],
          static_cast<std::size_t>(patternBegin_[p + 1] - patternBegin_[p])};
}

std::uint64_t CompressedJacobian::StructureId() const {
  if (structureId_ == 0) structureId_ = NextStructureId();
  return structureId_;
}

}  // namespace korvanel

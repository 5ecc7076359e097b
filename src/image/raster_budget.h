// The memory all the photographs of one project may take together, counted before it is spent.
//
// A raster drawn from a budget (RasterImage's constructor) takes its pixel bytes from it before it
// allocates them and gives them back when it is resized, moved over or destroyed; a load also
// holds its decoder's working memory while the read runs. Whatever does not fit is refused with
// std::bad_alloc, the out-of-memory condition, before anything is allocated. The budget must
// outlive its rasters. One thread only: a project's photographs come and go on its main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "image/raster_layout.h"

namespace korvanel {

// What reading one picture takes: its raster and, while the read runs, its decoder's working
// memory.
struct PictureMemory {
  std::uint64_t rasterBytes = 0;
  std::uint64_t workingBytes = 0;
};

class RasterBudget {
 public:
  explicit RasterBudget(std::uint64_t total = kMaxProjectRasterBytes) : total_(total) {}
  RasterBudget(const RasterBudget&) = delete;
  RasterBudget& operator=(const RasterBudget&) = delete;

  std::uint64_t total() const { return total_; }
  std::uint64_t used() const { return used_; }
  bool Fits(std::uint64_t bytes) const { return bytes <= total_ - used_; }

  // Throws std::bad_alloc, taking nothing, when fewer bytes are left.
  void Take(std::uint64_t bytes) {
    if (!Fits(bytes)) throw std::bad_alloc();
    used_ += bytes;
  }
  void Give(std::uint64_t bytes) { used_ -= bytes; }

  // Throws std::bad_alloc when pictures read one after another would not fit what is left: all
  // their rasters, and the largest working memory among them (one read at a time).
  void CheckFits(const std::vector<PictureMemory>& pictures) const {
    std::uint64_t rasters = 0, working = 0;
    for (const PictureMemory& picture : pictures) {
      rasters += picture.rasterBytes;
      working = std::max(working, picture.workingBytes);
      if (!Fits(rasters + working)) throw std::bad_alloc();
    }
  }

 private:
  std::uint64_t total_;
  std::uint64_t used_ = 0;
};

// Bytes taken from a budget for a scope, unless kept; nothing when there is no budget.
class BudgetHold {
 public:
  BudgetHold(RasterBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
    if (budget_ != nullptr) budget_->Take(bytes_);
  }
  ~BudgetHold() {
    if (budget_ != nullptr) budget_->Give(bytes_);
  }
  // The bytes stay taken: their owner gives them back.
  void Keep() { budget_ = nullptr; }
  BudgetHold(const BudgetHold&) = delete;
  BudgetHold& operator=(const BudgetHold&) = delete;

 private:
  RasterBudget* budget_;
  std::uint64_t bytes_;
};

}  // namespace korvanel

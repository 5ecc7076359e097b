// The marks of every photograph of a project, one row per photograph slot.
//
// A row holds the cells up to the highest point number ever marked on its photograph, so a project
// costs what it marks (a full table of 100 x 5000 cells is 8 MB) while a lookup stays direct
// indexing. Cells past a row's end read as unmarked.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "model/records.h"

namespace korvanel {

class MarkTable {
 public:
  // image in 1 .. MAX_IMAGES and point in 1 .. MAX_POINT_NUMBER, checked by the caller.
  const ImagePoint& At(int image, int point) const {
    const std::vector<ImagePoint>& row = rows_[image - 1];
    const auto cell = static_cast<std::size_t>(point - 1);
    return cell < row.size() ? row[cell] : kUnmarked;
  }
  void Set(int image, int point, const ImagePoint& mark) {
    std::vector<ImagePoint>& row = rows_[image - 1];
    const auto cell = static_cast<std::size_t>(point - 1);
    if (cell >= row.size()) row.resize(cell + 1);
    row[cell] = mark;
  }
  void Clear(int image, int point) {
    std::vector<ImagePoint>& row = rows_[image - 1];
    const auto cell = static_cast<std::size_t>(point - 1);
    if (cell < row.size()) row[cell] = ImagePoint{};
  }
  // The row of `image`: cell k - 1 is point k; possibly shorter than the highest point number.
  std::span<const ImagePoint> Row(int image) const { return rows_[image - 1]; }

  // Every mark of `image` goes.
  void ClearImage(int image) { std::vector<ImagePoint>().swap(rows_[image - 1]); }
  // Photograph `image` leaves: the later rows move down one slot and the last slot empties.
  void RemoveImage(int image) {
    for (int slot = image - 1; slot + 1 < MAX_IMAGES; ++slot) {
      rows_[slot] = std::move(rows_[slot + 1]);
    }
    ClearImage(MAX_IMAGES);
  }

 private:
  static constexpr ImagePoint kUnmarked{};
  std::array<std::vector<ImagePoint>, MAX_IMAGES> rows_;
};

}  // namespace korvanel

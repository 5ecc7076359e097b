// What one image view has selected: points, lines and polygons by number. The pick tool and the
// point quality list choose; Delete, the scale, origin and axis commands, Triangulate and the
// texture export work on it; the drawing shows it. Every view has its own, and none is saved.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/records.h"

namespace korvanel {

// Numbers 1 .. capacity, each selected or not; a number outside is never selected, and changing
// it does nothing. `upTo` limits a look or a clear to the numbers the project uses (its
// highestPointNumber, lineCount or polygonCount): a selected number beyond it stays as it is.
class NumberSelection {
 public:
  explicit NumberSelection(int capacity) : flags_(static_cast<std::size_t>(capacity), 0) {}

  bool IsSelected(int number) const { return InRange(number) && flags_[number - 1] != 0; }
  void Select(int number) { Set(number, true); }
  void Deselect(int number) { Set(number, false); }
  void Set(int number, bool selected) {
    if (InRange(number)) flags_[number - 1] = selected ? 1 : 0;
  }
  void Clear();
  void Clear(int upTo);

  bool Any(int upTo) const;
  int Count(int upTo) const;
  // The highest selected number in 1 .. upTo; 0 when none is.
  int Highest(int upTo) const;
  // One entry per number from 1 (nonzero: selected), for readers that take the whole list.
  std::span<const std::uint8_t> flags() const { return flags_; }

 private:
  bool InRange(int number) const {
    return number >= 1 && number <= static_cast<int>(flags_.size());
  }
  int Last(int upTo) const;

  std::vector<std::uint8_t> flags_;
};

struct ViewSelection {
  NumberSelection points{MAX_POINT_NUMBER};
  NumberSelection lines{MAX_LINES};
  NumberSelection polygons{MAX_POLYGONS};

  void Clear();
  // Line and polygon numbers shifted (a deletion from inside a list): a kept selection would
  // name other lines and polygons now. Point numbers never shift.
  void DropShiftedNumbers();
};

}  // namespace korvanel

/*
 * Looks through and clears the flags behind a view's numbered selections. Number n has its flag at
 * index n - 1, and a limit given by the caller passes through Last first, so a limit beyond the
 * list or below zero never takes a scan outside the vector.
 */
#include "views/view_selection.h"

#include <algorithm>

namespace korvanel {

// With 5 flags, a limit of 9 gives 5 and a limit of -1 gives 0, an empty range.
int NumberSelection::Last(int upTo) const {
  return std::clamp(upTo, 0, static_cast<int>(flags_.size()));
}

void NumberSelection::Clear() {
  std::fill(flags_.begin(), flags_.end(), 0);
}

void NumberSelection::Clear(int upTo) {
  std::fill(flags_.begin(), flags_.begin() + Last(upTo), 0);
}

bool NumberSelection::Any(int upTo) const {
  return std::any_of(flags_.begin(), flags_.begin() + Last(upTo),
                     [](std::uint8_t flag) { return flag != 0; });
}

int NumberSelection::Count(int upTo) const {
  return static_cast<int>(std::count_if(flags_.begin(), flags_.begin() + Last(upTo),
                                        [](std::uint8_t flag) { return flag != 0; }));
}

int NumberSelection::Highest(int upTo) const {
  for (int number = Last(upTo); number >= 1; --number) {
    if (flags_[number - 1] != 0) return number;
  }
  return 0;
}

void ViewSelection::Clear() {
  points.Clear();
  lines.Clear();
  polygons.Clear();
}

void ViewSelection::DropShiftedNumbers() {
  lines.Clear();
  polygons.Clear();
}

}  // namespace korvanel

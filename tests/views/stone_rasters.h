// Two photographs of a textured surface, the second moved by a whole number of pixels: every
// place of the first is found in the second at a known offset.
#pragma once

#include "views/tool_fixture.h"

namespace korvanel::test {

// Smooth noise: sums of hashed values over growing squares, so a place looks like no other.
inline unsigned Stone(int x, int y) {
  auto hash = [](int i, int j) {
    unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h ^ (h >> 15)) & 255u;
  };
  unsigned v = 0;
  for (int cell : {2, 5, 11}) v += hash(x / cell + cell * 1000, y / cell);
  v /= 3;
  return v << 16 | v << 8 | v;
}

inline constexpr int kStoneShiftX = 4, kStoneShiftY = 3;  // photograph 2 is photograph 1 moved

class StonePairTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    SetPhotograph(1, MakeRaster(1000, 800, [](int x, int y) { return Stone(x, y); }));
    SetPhotograph(2, MakeRaster(1000, 800, [](int x, int y) {
                    return Stone(x - kStoneShiftX, y - kStoneShiftY);
                  }));
  }
};

}  // namespace korvanel::test

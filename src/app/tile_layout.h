// The arrangement of Window > Tile: k windows on a grid of r rows and c columns, grown column
// first (2 -> 1 x 2, 3 and 4 -> 2 x 2, 5 and 6 -> 2 x 3, 7 to 9 -> 3 x 3), cells filled row by
// row from the top left.
#pragma once

#include <QRect>
#include <vector>

namespace korvanel {

struct TileGrid {
  int rows = 1;
  int columns = 1;
};

TileGrid TileGridFor(int windows);

// Restored geometries of `windows` cells in an area of width x height pixels; each cell is
// width / c by height / r (integer division).
std::vector<QRect> TileCells(int windows, int width, int height);

}  // namespace korvanel

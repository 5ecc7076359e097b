/*
 * Chooses a grid for the number of windows and divides the area into equal cells, one for each
 * window.
 */
#include "app/tile_layout.h"

namespace korvanel {

TileGrid TileGridFor(int windows) {
  TileGrid grid;
  if (windows < 2) return grid;
  // For 7 windows the grid grows through 1 x 2, 2 x 2 and 2 x 3 to 3 x 3.
  do {
    ++grid.columns;
    if (grid.rows * grid.columns < windows) ++grid.rows;
  } while (grid.rows * grid.columns < windows);
  return grid;
}

std::vector<QRect> TileCells(int windows, int width, int height) {
  std::vector<QRect> cells;
  if (windows <= 0) return cells;
  const TileGrid grid = TileGridFor(windows);
  // Leftover pixels stay uncovered at the right and bottom: 1000 pixels in 3 columns give 333 each
  // and leave 1.
  const int cellWidth = width / grid.columns;
  const int cellHeight = height / grid.rows;
  for (int k = 0; k < windows; ++k) {
    const int column = k % grid.columns;
    const int row = k / grid.columns;
    // Right = (i + 1) * cell width - 1 and bottom = top + cell height - 1, both inclusive.
    cells.emplace_back(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
  }
  return cells;
}

}  // namespace korvanel

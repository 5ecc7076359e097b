/*
 * Reduces a picture to an indexed image of at most 256 colours. One pass over the pixels collects
 * the distinct colours and a coarse histogram together. If the distinct colours fit they become
 * the table, otherwise the occupied cells are split into boxes and each box gives its mean colour.
 * Boxes are index ranges into one shared cell vector, so splitting a box reorders cells only
 * inside its own range.
 */
#include "palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace korvanel {
namespace {

constexpr int kColours = 256;

// One cell of the 5-bit-per-channel histogram, with the exact colours summed so a box's colour
// is the mean of its real pixels.
struct Cell {
  std::array<int, 3> key{};  // 5-bit channel values: the sort keys
  std::int64_t count = 0;
  std::array<std::int64_t, 3> sum{};
};

struct Box {
  std::size_t begin = 0, end = 0;
  double error = 0.0;  // count-weighted squared distance of the cells from their mean
  int axis = 0;        // the channel of the largest spread
};

void Measure(const std::vector<Cell>& cells, Box& box) {
  std::int64_t count = 0;
  std::array<double, 3> sum{}, squares{};
  for (std::size_t k = box.begin; k < box.end; ++k) {
    const Cell& c = cells[k];
    count += c.count;
    for (int a = 0; a < 3; ++a) {
      const double mean = static_cast<double>(c.sum[a]) / static_cast<double>(c.count);
      sum[a] += mean * static_cast<double>(c.count);
      squares[a] += mean * mean * static_cast<double>(c.count);
    }
  }
  box.error = 0.0;
  double widest = -1.0;
  for (int a = 0; a < 3; ++a) {
    // Sum of squares minus squared sum over count gives the weighted squared deviation: means 10
    // and 20 with counts 1 and 3 give 1300 - 4900 / 4 = 75.
    const double spread = squares[a] - sum[a] * sum[a] / static_cast<double>(count);
    box.error += spread;
    if (spread > widest) {
      widest = spread;
      box.axis = a;
    }
  }
  // Exactly zero, whatever rounding left above, so that a single cell is never picked for
  // splitting.
  if (box.end - box.begin < 2) box.error = 0.0;  // nothing left to split
}

QRgb Mean(const std::vector<Cell>& cells, const Box& box) {
  std::int64_t count = 0;
  std::array<std::int64_t, 3> sum{};
  for (std::size_t k = box.begin; k < box.end; ++k) {
    count += cells[k].count;
    for (int a = 0; a < 3; ++a) sum[a] += cells[k].sum[a];
  }
  // Adding half the count rounds to nearest: sum 5 over 2 pixels gives 3.
  const auto channel = [&](int a) { return static_cast<int>((sum[a] + count / 2) / count); };
  return qRgb(channel(0), channel(1), channel(2));
}

}  // namespace

QImage ToPalette(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  std::unordered_map<QRgb, int> exact;
  std::vector<Cell> histogram(1 << 15);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = row[x] | 0xFF000000u;
      // Growth stops at 257 entries, which is enough to show that the colours don't fit.
      if (exact.size() <= kColours) exact.emplace(p, 0);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      // Colour (200, 100, 50) has the key (25, 12, 6) and lands in cell 25990.
      Cell& c = histogram[static_cast<std::size_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
      c.key = {r >> 3, g >> 3, b >> 3};
      ++c.count;
      c.sum[0] += r;
      c.sum[1] += g;
      c.sum[2] += b;
    }
  }

  QList<QRgb> table;
  if (exact.size() <= kColours) {
    for (const auto& [colour, unused] : exact) table.push_back(colour);
    std::sort(table.begin(), table.end());  // the same file from the same pixels
  } else {
    std::vector<Cell> cells;
    for (const Cell& c : histogram) {
      if (c.count > 0) cells.push_back(c);
    }
    std::vector<Box> boxes{{0, cells.size()}};
    Measure(cells, boxes.front());
    while (boxes.size() < kColours) {
      // The box whose colours lie farthest apart is halved, by pixel count, across its widest
      // channel.
      const auto worst = std::max_element(
          boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
      // Only single-cell boxes remain, so the table may end up with fewer than 256 entries.
      if (worst->error <= 0.0) break;
      Box box = *worst;
      const int axis = box.axis;
      std::sort(cells.begin() + static_cast<std::ptrdiff_t>(box.begin),
                cells.begin() + static_cast<std::ptrdiff_t>(box.end),
                [axis](const Cell& a, const Cell& b) {
                  // Keys are unique among the cells, so comparing the whole key on a tie leaves
                  // one possible order and the result is repeatable.
                  return a.key[axis] != b.key[axis] ? a.key[axis] < b.key[axis] : a.key < b.key;
                });
      std::int64_t total = 0;
      for (std::size_t k = box.begin; k < box.end; ++k) total += cells[k].count;
      std::size_t cut = box.begin + 1;
      // Both halves keep at least one cell. Counts 1, 2, 3, 4 total 10: the cut stops after three
      // cells, with 6 pixels below it and 4 above.
      for (std::int64_t below = cells[box.begin].count; cut + 1 < box.end && 2 * below < total;
           ++cut)
        below += cells[cut].count;
      Box low{box.begin, cut}, high{cut, box.end};
      Measure(cells, low);
      Measure(cells, high);
      *worst = low;
      // Must follow the write through worst, because growing the vector can invalidate that
      // iterator.
      boxes.push_back(high);
    }
    for (const Box& box : boxes) table.push_back(Mean(cells, box));
  }
  QImage out = rgb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
  return out;
}

}  // namespace korvanel

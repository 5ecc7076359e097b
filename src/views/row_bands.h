// Rows of a picture shared out in bands, one thread each, for drawing whose rows are
// independent. A band never depends on how many there are, so the picture is the same however
// many threads draw it.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace korvanel {

// Calls draw(first, last) (inclusive rows) for bands covering rows 0 .. rows - 1, in parallel
// with up to `threads` threads (0: one per core), no more than maxThreads, and none with fewer
// than minRowsPerBand rows. Without threads to be had, the calling thread draws every band.
template <typename Draw>
void DrawInRowBands(int rows, int threads, int maxThreads, int minRowsPerBand, Draw&& draw) {
  if (rows <= 0) return;
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  const int bands =
      std::clamp(std::min(threads, rows / std::max(minRowsPerBand, 1)), 1, std::max(maxThreads, 1));
  auto drawBand = [&](int band) {
    const int first = static_cast<int>(static_cast<long long>(rows) * band / bands);
    const int last = static_cast<int>(static_cast<long long>(rows) * (band + 1) / bands) - 1;
    draw(first, last);
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(bands - 1));
  int started = 1;
  for (; started < bands; ++started) {
    try {
      workers.emplace_back(drawBand, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  drawBand(0);
  for (int band = started; band < bands; ++band) drawBand(band);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace korvanel

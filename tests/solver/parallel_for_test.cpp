#include "solver/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace korvanel {
namespace {

// Every index once, on a worker ParallelFor names, whatever the pool: one thread, several, and
// a pool another caller holds.
TEST(ParallelFor, RunsEveryIndexOnceOnANamedWorker) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const ScopedKernelThreads pool(threads);
    ASSERT_EQ(KernelThreads(), threads);
    constexpr int kCount = 1000;
    auto check = [&] {
      std::vector<std::atomic<int>> runs(kCount);
      std::atomic<bool> workerInRange{true};
      ParallelFor(kCount, [&](int index, int worker) {
        ++runs[index];
        if (worker < 0 || worker >= threads) workerInRange = false;
      });
      for (int i = 0; i < kCount; ++i)
        if (runs[i] != 1) return false;
      return workerInRange.load();
    };
    EXPECT_TRUE(check());
    // Two callers at once: one of them finds the pool busy and runs its pieces itself.
    bool other = false;
    std::thread second([&] { other = check(); });
    EXPECT_TRUE(check());
    second.join();
    EXPECT_TRUE(other);
  }
}

// A piece that starts pieces of its own runs them itself, as its own worker.
TEST(ParallelFor, APieceRunsItsOwnPiecesAsItsWorker) {
  const ScopedKernelThreads pool(3);
  std::vector<std::atomic<int>> runs(40);
  std::atomic<bool> sameWorker{true};
  ParallelFor(8, [&](int outer, int worker) {
    ParallelFor(5, [&](int inner, int innerWorker) {
      ++runs[5 * outer + inner];
      if (innerWorker != worker) sameWorker = false;
    });
  });
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r, 1);
  EXPECT_TRUE(sameWorker);
}

TEST(ParallelFor, RangesCoverTheItemsInPiecesOfTheGrain) {
  const ScopedKernelThreads pool(2);
  std::vector<std::atomic<int>> covered(10);
  std::atomic<int> pieces{0};
  ParallelRanges(10, 4, [&](int first, int end, int) {
    EXPECT_EQ(first % 4, 0);
    EXPECT_EQ(end, first + 4 > 10 ? 10 : first + 4);
    for (int i = first; i < end; ++i) ++covered[i];
    ++pieces;
  });
  EXPECT_EQ(pieces, 3);
  for (const std::atomic<int>& c : covered) EXPECT_EQ(c, 1);
  ParallelRanges(0, 4, [&](int, int, int) { ADD_FAILURE() << "no items, no piece"; });
}

}  // namespace
}  // namespace korvanel

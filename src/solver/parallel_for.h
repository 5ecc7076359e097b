// The threads of the adjustment's kernels: independent pieces of one step (points, observations,
// rows of the reduced camera system) shared among them. Every piece writes only its own outputs
// and sums in its own fixed order, so the results are the same bits on any number of threads.
//
// One pool for the process. A step that finds it busy (another calculation's step on another
// thread) runs its pieces on its own thread instead, in index order, which gives the same bits.
#pragma once

#include <functional>

namespace korvanel {

// task(index, worker) for every index in [0, count), worker in [0, KernelThreads()) naming the
// thread (for per-thread scratch). Returns when every piece has run. A ParallelFor inside a
// piece runs its own pieces on that thread, as the same worker.
void ParallelFor(int count, const std::function<void(int index, int worker)>& task);

// Pieces of `items` consecutive items: about `grain` items each, never depending on the thread
// count. ParallelRanges calls task(first, end, worker) for each.
void ParallelRanges(int items, int grain,
                    const std::function<void(int first, int end, int worker)>& task);

// Points per piece of the kernels' sweeps over the world points.
inline constexpr int kPointsPerPiece = 128;

// The threads ParallelFor uses, the caller's included.
int KernelThreads();

// Replaces the pool by one of `threads` threads (at least 1); returns the previous count. For
// tests and benchmarks, between calculations.
int SetKernelThreads(int threads);

// SetKernelThreads for the object's lifetime.
class ScopedKernelThreads {
 public:
  explicit ScopedKernelThreads(int threads) : previous_(SetKernelThreads(threads)) {}
  ~ScopedKernelThreads() { SetKernelThreads(previous_); }
  ScopedKernelThreads(const ScopedKernelThreads&) = delete;
  ScopedKernelThreads& operator=(const ScopedKernelThreads&) = delete;

 private:
  int previous_;
};

}  // namespace korvanel

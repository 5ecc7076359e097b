#include "solver/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "solver/worker_pool.h"

namespace korvanel {

namespace {

struct KernelPool {
  std::mutex mutex;  // held while a step runs on the pool
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(CalculationThreads());
  std::atomic<int> size{pool->Size()};  // read without waiting for a running step
};

KernelPool& Pool() {
  static KernelPool pool;
  return pool;
}

}  // namespace

void ParallelFor(int count, const std::function<void(int, int)>& task) {
  if (count <= 0) return;
  KernelPool& k = Pool();
  std::unique_lock<std::mutex> lock(k.mutex, std::try_to_lock);
  if (count == 1 || !lock.owns_lock() || k.pool->Size() == 1) {
    if (lock.owns_lock()) lock.unlock();
    for (int i = 0; i < count; ++i) task(i, 0);
    return;
  }
  k.pool->Run(count, task);
}

void ParallelRanges(int items, int grain, const std::function<void(int, int, int)>& task) {
  if (items <= 0) return;
  grain = std::max(1, grain);
  const int pieces = (items + grain - 1) / grain;
  ParallelFor(pieces, [&](int piece, int worker) {
    const int first = piece * grain;
    task(first, std::min(items, first + grain), worker);
  });
}

int KernelThreads() {
  return Pool().size.load();
}

int SetKernelThreads(int threads) {
  KernelPool& k = Pool();
  std::lock_guard<std::mutex> lock(k.mutex);
  const int previous = k.pool->Size();
  k.pool = std::make_unique<WorkerPool>(std::max(1, threads));
  k.size = k.pool->Size();
  return previous;
}

}  // namespace korvanel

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

// The worker this thread runs a piece for, -1 outside any piece: a ParallelFor inside a piece
// runs on that thread as that worker, so per-worker scratch stays the thread's own.
thread_local int currentWorker = -1;

void RunInline(int count, int worker, const std::function<void(int, int)>& task) {
  for (int i = 0; i < count; ++i) task(i, worker);
}

}  // namespace

void ParallelFor(int count, const std::function<void(int, int)>& task) {
  if (count <= 0) return;
  if (currentWorker >= 0) return RunInline(count, currentWorker, task);
  KernelPool& k = Pool();
  std::unique_lock<std::mutex> lock(k.mutex, std::try_to_lock);
  if (count == 1 || !lock.owns_lock() || k.pool->Size() == 1) {
    if (lock.owns_lock()) lock.unlock();
    currentWorker = 0;
    RunInline(count, 0, task);
    currentWorker = -1;
    return;
  }
  k.pool->Run(count, [&task](int index, int worker) {
    currentWorker = worker;
    task(index, worker);
    currentWorker = -1;
  });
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

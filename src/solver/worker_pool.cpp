/*
 * Hands out the indices of one step to the caller and to helper threads that sleep between steps.
 * Run publishes the task under the mutex, wakes the helpers and works in Drain itself; the shared
 * counters tell when the last task has ended.
 */
#include "solver/worker_pool.h"

#include <algorithm>
#include <atomic>

namespace korvanel {

WorkerPool::WorkerPool(int threads) {
  // Worker 0 is the caller, so 4 threads start 3 helpers.
  for (int w = 1; w < std::max(1, threads); ++w) helpers_.emplace_back([this, w] { Work(w); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::Run(int count, const std::function<void(int, int)>& task) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  Drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // The last index may be taken while tasks still run, and they use the caller's `task`, so busy_
  // must fall to 0 too.
  done_.wait(lock, [this] { return next_ >= count_ && busy_ == 0; });
  task_ = nullptr;
}

// Takes indices until none is left.
void WorkerPool::Drain(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (task_ != nullptr && next_ < count_) {
    const int index = next_++;
    const std::function<void(int, int)>& task = *task_;
    // Counted before the lock is let go, or Run could return with this task still to start.
    ++busy_;
    lock.unlock();
    task(index, worker);
    lock.lock();
    --busy_;
  }
  if (busy_ == 0) done_.notify_all();
}

void WorkerPool::Work(int worker) {
  long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    Drain(worker);
  }
}

namespace {
std::atomic<int> fixedThreads{0};
}  // namespace

void SetCalculationThreads(int threads) {
  fixedThreads = std::max(0, threads);
}

int CalculationThreads() {
  if (const int fixed = fixedThreads; fixed > 0) return fixed;
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace korvanel

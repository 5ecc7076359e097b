// A few threads that share the independent pieces of one step and return when all are done.
// The caller's thread works too; the threads wait between steps, so a step costs a wake-up, not
// a thread start.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvanel {

class WorkerPool {
 public:
  // `threads` in all, the caller's included; at least 1.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return static_cast<int>(helpers_.size()) + 1; }

  // task(index, worker) for every index in [0, count), each once, worker in [0, Size()) telling
  // which thread runs it (a task may keep per-worker state). Returns when every task has.
  void Run(int count, const std::function<void(int index, int worker)>& task);

 private:
  void Work(int worker);
  void Drain(int worker);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, int)>* task_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  int busy_ = 0;
  long generation_ = 0;
  bool quit_ = false;
};

// Threads for the calculation: the cores, at most 8, unless set.
int CalculationThreads();
// Fixes what CalculationThreads gives (at least 1); 0 goes back to the cores. For tests, which
// must not depend on the machine's.
void SetCalculationThreads(int threads);

}  // namespace korvanel

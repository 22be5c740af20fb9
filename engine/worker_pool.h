#pragma once
// A small set of threads kept for the life of the pool, for work that splits into independent
// parts. ParallelFor hands out the parts and returns once every one of them ran, so what the parts
// wrote is ready and visible to the caller. Parts write to disjoint places, so the results do not
// depend on which thread ran which part or on the number of threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class WorkerPool {
 public:
  using PartFn = void (*)(void* context, int part);

  // `threads` counts the caller: 1 (or less) starts no thread and runs every part on the caller.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Threads that take parts, the caller included.
  int threads() const { return static_cast<int>(_workers.size()) + 1; }

  // Runs fn(context, i) for every i in [0, parts) and returns when all are done.
  void ParallelFor(int parts, PartFn fn, void* context);
  template <typename F>
  void ParallelFor(int parts, F& f) {
    ParallelFor(parts, [](void* c, int i) { (*static_cast<F*>(c))(i); }, &f);
  }

  // The processors this process may run on (its affinity, so `taskset -c 3` gives 1).
  static int AvailableProcessors();

 private:
  void WorkerLoop();
  void Drain();

  std::vector<std::thread> _workers;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _done;
  std::uint64_t _generation = 0;
  bool _stop = false;
  int _running = 0;
  PartFn _fn = nullptr;
  void* _context = nullptr;
  int _parts = 0;
  std::atomic<int> _next{0};
};

}  // namespace eng

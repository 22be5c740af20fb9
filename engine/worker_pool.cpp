/*
 * Runs numbered parts on the caller and a fixed set of threads. ParallelFor publishes a round
 * under the mutex and raises the generation; the workers wake, take part numbers in Drain beside
 * the caller, then count themselves out. Rounds share one set of fields, so they must not overlap.
 */
#include "engine/worker_pool.h"

#include "engine/threads.h"

#include <sched.h>

#include <algorithm>

namespace eng {

WorkerPool::WorkerPool(int threads) {
  const int extra = std::max(threads, 1) - 1;
  _workers.reserve(static_cast<size_t>(extra));
  for (int i = 0; i < extra; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Set under the lock, so a worker cannot miss it between testing the condition and going to
    // sleep.
    _stop = true;
  }
  _start.notify_all();
  for (std::thread& t : _workers) t.join();
}

int WorkerPool::AvailableProcessors() {
  if (!kThreadsAvailable) return 1;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void WorkerPool::Drain() {
  for (;;) {
    // Each thread overshoots once: 3 parts on 2 threads leave the counter at 5.
    const int i = _next.fetch_add(1, std::memory_order_relaxed);
    if (i >= _parts) return;
    _fn(_context, i);
  }
}

void WorkerPool::WorkerLoop() {
  std::uint64_t seen = 0;
  for (;;) {
    std::unique_lock<std::mutex> lock(_mutex);
    _start.wait(lock, [&] { return _stop || _generation != seen; });
    if (_stop) return;
    seen = _generation;
    lock.unlock();
    Drain();
    lock.lock();
    // Every worker joins every round, so none can still be draining when the next round starts.
    if (--_running == 0) _done.notify_one();
  }
}

void WorkerPool::ParallelFor(int parts, PartFn fn, void* context) {
  if (parts <= 0) return;
  if (_workers.empty() || parts == 1) {
    for (int i = 0; i < parts; ++i) fn(context, i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _fn = fn;
    _context = context;
    _parts = parts;
    _next.store(0, std::memory_order_relaxed);
    // Counts workers, not parts: one that wakes late and finds nothing left must still report.
    _running = static_cast<int>(_workers.size());
    ++_generation;
  }
  _start.notify_all();
  Drain();
  std::unique_lock<std::mutex> lock(_mutex);
  _done.wait(lock, [&] { return _running == 0; });
}

}  // namespace eng

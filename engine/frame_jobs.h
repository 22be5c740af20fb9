#pragma once
// Work that components hand in during LateUpdate and that the scene runs, spread over a worker
// pool, right after the last LateUpdate: the frame still ends with every job done, before drawing
// and before destroyed objects are freed. A job reads only what it copied or what nothing changes
// until then, and its parts write to disjoint places, so results are the same with any number of
// threads.
#include <memory>
#include <vector>

#include "engine/worker_pool.h"

namespace eng {

class Scene;

class FrameJob {
 public:
  virtual ~FrameJob() = default;
  virtual int parts() const = 0;
  virtual void RunPart(int part) = 0;
};

class FrameJobs {
 public:
  // The scene's job list, created on first use.
  static FrameJobs& Of(Scene& scene);

  // Threads the jobs run on, the main thread included; by default the processors this process may
  // use, at most kMaxThreads. Takes effect for the next Run.
  static constexpr int kMaxThreads = 8;
  int threads() const { return _threads; }
  void setThreads(int n);

  // Queues a job for this frame; it must stay alive until Run returns.
  void Add(FrameJob* job);
  // Runs every queued job (the scene calls it after LateUpdate) and empties the queue.
  void Run();
  // Work that a hook needs done before it returns (the gravity step), on the same threads as the
  // frame's jobs: fn(i) for every i in [0, parts), returning when all are done. Not from inside a
  // job or another ParallelFor.
  template <typename F>
  void ParallelFor(int parts, F& fn) {
    pool().ParallelFor(parts, fn);
  }
  bool empty() const { return _jobs.empty(); }

 private:
  static void RunOne(void* self, int index);
  WorkerPool& pool();

  int _threads = 0;
  std::unique_ptr<WorkerPool> _pool;
  std::vector<FrameJob*> _jobs;
  // Part k of the round is part (k − _firstPart[j]) of the job j whose range holds k.
  std::vector<int> _firstPart;
};

}  // namespace eng

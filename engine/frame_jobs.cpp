/*
 * Lays the parts of the queued jobs end to end as one index range, so that a single ParallelFor
 * covers the whole round, with RunOne turning each index back into a job and its part.
 */
#include "engine/frame_jobs.h"

#include <algorithm>

#include "engine/scene.h"

namespace eng {

FrameJobs& FrameJobs::Of(Scene& scene) {
  if (FrameJobs* j = scene.service<FrameJobs>()) return *j;
  return scene.AddService<FrameJobs>();
}

void FrameJobs::setThreads(int n) {
  n = std::clamp(n, 1, 64);
  if (n == _threads) return;
  _threads = n;
  // The next pool() call builds a new pool with the new count.
  _pool.reset();
}

void FrameJobs::Add(FrameJob* job) {
  if (job != nullptr && job->parts() > 0) _jobs.push_back(job);
}

void FrameJobs::RunOne(void* self, int index) {
  auto* jobs = static_cast<FrameJobs*>(self);
  // With jobs of 3 and 2 parts _firstPart is {0, 3}: index 3 gives the end, and one step back is
  // job 1, part 0.
  auto it = std::upper_bound(jobs->_firstPart.begin(), jobs->_firstPart.end(), index);
  const auto j = static_cast<size_t>(it - jobs->_firstPart.begin() - 1);
  jobs->_jobs[j]->RunPart(index - jobs->_firstPart[j]);
}

WorkerPool& FrameJobs::pool() {
  if (_threads == 0) _threads = std::min(WorkerPool::AvailableProcessors(), kMaxThreads);
  if (!_pool) _pool = std::make_unique<WorkerPool>(_threads);
  return *_pool;
}

void FrameJobs::Run() {
  if (_jobs.empty()) return;
  WorkerPool& workers = pool();
  _firstPart.clear();
  int total = 0;
  for (FrameJob* job : _jobs) {
    _firstPart.push_back(total);
    total += job->parts();
  }
  workers.ParallelFor(total, &FrameJobs::RunOne, this);
  _jobs.clear();
}

}  // namespace eng

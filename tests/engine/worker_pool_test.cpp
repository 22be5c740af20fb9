#include "engine/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryPartRunsOnceAndIsDoneOnReturn) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    eng::WorkerPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (int parts : {0, 1, 3, 64, 1000}) {
      for (int round = 0; round < 20; ++round) {
        std::vector<int> hits(static_cast<size_t>(parts), 0);
        auto body = [&](int i) { hits[static_cast<size_t>(i)] += 1; };
        pool.ParallelFor(parts, body);
        // Read right after the call: the parts' writes must be complete and visible.
        for (int i = 0; i < parts; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << "part " << i;
      }
    }
  }
}

TEST(WorkerPool, PartsRunOnSeveralThreads) {
  eng::WorkerPool pool(4);
  std::atomic<int> waiting{0};
  std::vector<std::thread::id> ids(4);
  // Each part waits until all four have started, which only works if four threads take them.
  auto body = [&](int i) {
    ids[static_cast<size_t>(i)] = std::this_thread::get_id();
    waiting.fetch_add(1);
    while (waiting.load() < 4) std::this_thread::yield();
  };
  pool.ParallelFor(4, body);
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
}

TEST(WorkerPool, StartsAndStopsRepeatedly) {
  // Pools made and dropped in a row, some never used: every thread must be joined cleanly.
  std::atomic<int> total{0};
  for (int i = 0; i < 50; ++i) {
    eng::WorkerPool pool(1 + i % 4);
    if (i % 3 != 0) {
      auto body = [&](int) { total.fetch_add(1); };
      pool.ParallelFor(10, body);
    }
  }
  EXPECT_EQ(total.load(), 10 * 33);
}

}  // namespace

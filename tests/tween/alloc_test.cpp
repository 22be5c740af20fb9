// Counts heap allocations to show that a steady-state Tick allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/tween.h"

namespace {
std::atomic<long> gAllocations{0};
}

// Replaces the global allocation function for the whole program, so allocations made inside the
// runner or by std::function are counted as well. The default array form ends up here too.
// std::malloc(0) may return null, so a request for zero bytes asks for one instead of throwing.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced new comes from std::malloc, so both forms of delete must hand it to
// std::free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TweenAllocation, SteadyTicksAllocateNothing) {
  eng::TweenRunner runner;
  float values[64] = {};
  eng::Vec3 scales[8] = {};
  for (float& v : values) {
    runner.To([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 0.5f).SetLoops(-1, eng::LoopType::Yoyo);
  }
  for (eng::Vec3& s : scales) {
    runner.Sequence()
        .Append(runner.To([&s] { return s; }, [&s](eng::Vec3 x) { s = x; }, eng::Vec3{1.1f, 1.1f, 1}, 0.35f))
        .AppendCallback([] {})
        .SetLoops(-1, eng::LoopType::Yoyo);
  }
  // Short-lived tweens ending and being replaced by new ones warm up the free list.
  float shortLived = 0.0f;
  // Each 0.01 s tween ends within its own 0.02 s tick.
  for (int i = 0; i < 10; ++i) {
    runner.To([&] { return shortLived; }, [&](float x) { shortLived = x; }, 1.0f, 0.01f);
    runner.Tick(0.02f, 0.02f);
  }
  const int alive = runner.activeCount();

  long before = gAllocations.load();
  // These ticks cover 4.8 s, so turns of the 0.5 s and 0.35 s loops fall inside the counted
  // stretch.
  for (int i = 0; i < 300; ++i) runner.Tick(0.016f, 0.016f);
  long during = gAllocations.load() - before;

  EXPECT_EQ(during, 0);
  EXPECT_EQ(runner.activeCount(), alive);
  EXPECT_NE(values[0], 0.0f);
}

}  // namespace

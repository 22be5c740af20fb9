#include "engine/threads.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
int NicenessOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

// Background work yields on its own thread only: the thread that started it (the main thread, in
// the game) keeps its priority.
TEST(Threads, LoweringAThreadsPriorityLeavesTheOthers) {
  const int before = NicenessOfThisThread();
  int inside = -100;
  std::thread([&] {
    eng::LowerThisThreadsPriority();
    inside = NicenessOfThisThread();
  }).join();
  EXPECT_GE(inside, 10);
  EXPECT_EQ(NicenessOfThisThread(), before);
}
#endif

}  // namespace

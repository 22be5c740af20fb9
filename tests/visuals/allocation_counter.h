#pragma once
// A count of heap allocations that the steady-state checks read.
#include <atomic>

// Counts every operator new in this test program while armed.
struct AllocationCounter {
  static std::atomic<bool> armed;
  static std::atomic<long> count;
  // Allocations made while running fn.
  template <typename Fn>
  static long During(Fn&& fn) {
    count = 0;
    armed = true;
    fn();
    armed = false;
    return count.load();
  }
};

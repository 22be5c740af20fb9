/*
 * Replaces the program's global operator new and delete with malloc and free, counting allocations
 * while armed.
 */
#include <cstdlib>
#include <new>

#include "tests/visuals/allocation_counter.h"

std::atomic<bool> AllocationCounter::armed{false};
std::atomic<long> AllocationCounter::count{0};

void* operator new(std::size_t size) {
  if (AllocationCounter::armed) ++AllocationCounter::count;
  // malloc(0) may return null, which would look like exhaustion.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// Replaces the global allocation functions so that each benchmark can report allocations per call.
#include "bench/alloc_counter.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
// Only ever rises, since frees are not subtracted, so a caller takes the difference of two
// readings. Relaxed order is enough because no other data is published through it.
std::atomic<std::size_t> g_allocations{0};

constexpr int kDepth = 20;
constexpr int kPlaces = 1024;

// One distinct call stack and how often it allocated. Only the first `depth` entries of `frames`
// mean anything.
struct Place {
  void* frames[kDepth];
  int depth;
  std::size_t count;
};

std::atomic<bool> g_tracing{false};
std::mutex g_traceMutex;
Place g_places[kPlaces];
int g_placeCount = 0;
std::size_t g_untraced = 0;
// A thread inside the tracer allocates nothing more that is counted as a place (backtrace can load
// its unwinder on first use).
thread_local bool t_inTrace = false;

void Trace() {
  if (t_inTrace) return;
  // If backtrace itself allocates, operator new comes back into Trace on this thread; the flag
  // ends that call before it can recurse or wait for the mutex. Such allocations still raise
  // g_allocations.
  t_inTrace = true;
  void* frames[kDepth + 2];
  int depth = backtrace(frames, kDepth + 2);
  // The first two frames are this function and Allocate.
  void** own = frames + 2;
  // A full capture of 22 frames leaves 20, which is kDepth; a capture of 1 gives 0 rather than a
  // negative size for memcmp.
  depth = std::max(depth - 2, 0);
  {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    bool found = false;
    for (int i = 0; i < g_placeCount && !found; ++i) {
      Place& p = g_places[i];
      if (p.depth == depth && std::memcmp(p.frames, own, sizeof(void*) * static_cast<std::size_t>(depth)) == 0) {
        ++p.count;
        found = true;
      }
    }
    if (!found) {
      if (g_placeCount < kPlaces) {
        Place& p = g_places[g_placeCount++];
        std::memcpy(p.frames, own, sizeof(void*) * static_cast<std::size_t>(depth));
        p.depth = depth;
        p.count = 1;
      } else {
        // With the table full, stacks already in it keep counting, and new ones add only to this
        // total.
        ++g_untraced;
      }
    }
  }
  t_inTrace = false;
}

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_tracing.load(std::memory_order_relaxed)) Trace();
  // malloc(0) may return null, which would look like a failure here, so an empty request takes one
  // byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_tracing.load(std::memory_order_relaxed)) Trace();
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

std::size_t bench::Allocations() { return g_allocations.load(std::memory_order_relaxed); }

void bench::TraceAllocations(bool on, bool keepEarlier) {
  if (on && !keepEarlier) {
    // Loads the unwinder now, before any traced allocation.
    void* warm[2];
    // Keeps the warm-up's own allocations out of the table if tracing is already on.
    t_inTrace = true;
    backtrace(warm, 2);
    t_inTrace = false;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_placeCount = 0;
    g_untraced = 0;
  }
  g_tracing.store(on, std::memory_order_relaxed);
}

void bench::PrintAllocationTraces(std::FILE* out) {
  // Trace takes this same mutex, so tracing should be off by now: a traced allocation on this
  // thread would wait for itself.
  std::lock_guard<std::mutex> lock(g_traceMutex);
  std::sort(g_places, g_places + g_placeCount, [](const Place& a, const Place& b) { return a.count > b.count; });
  for (int i = 0; i < g_placeCount; ++i) {
    std::fprintf(out, "--- %zu allocations from:\n", g_places[i].count);
    // backtrace_symbols_fd writes straight to the descriptor, so the buffered heading must go out
    // first to stay above its stack.
    std::fflush(out);
    backtrace_symbols_fd(g_places[i].frames, g_places[i].depth, fileno(out));
  }
  if (g_untraced != 0) std::fprintf(out, "--- %zu allocations from places beyond the table\n", g_untraced);
  std::fflush(out);
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
// Each form of new above gets its memory from malloc, so each delete can hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#pragma once
// Heap allocations made by this program so far; counted by the replaced global operator new.
#include <cstddef>
#include <cstdio>

namespace bench {
std::size_t Allocations();

// While on, every allocation also records where it came from (the call stack, folded by place),
// so that a benchmark can say which code allocates in steady state. The records live in a fixed
// table: tracing itself never allocates. Turned on again with `keepEarlier`, it adds to what was
// recorded before instead of starting afresh.
void TraceAllocations(bool on, bool keepEarlier = false);
// The places recorded since tracing was last turned on, most frequent first, symbolised as far as
// the executable's exported symbols allow (pipe through c++filt).
void PrintAllocationTraces(std::FILE* out);
}  // namespace bench

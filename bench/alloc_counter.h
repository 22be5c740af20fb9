#pragma once
// Heap allocations made by this program so far; counted by the replaced global operator new.
#include <cstddef>

namespace bench {
std::size_t Allocations();
}

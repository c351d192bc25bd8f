#pragma once

#include <cstddef>
#include <string>

namespace tqm::testing {

// Bytes the program holds on the heap right now: the allocator's own count of live
// allocations (glibc's mallinfo2, or the sanitizer's allocator in an ASan build).
std::size_t HeapInUse();
// Which of the two measured it.
std::string HeapCounterName();

}  // namespace tqm::testing

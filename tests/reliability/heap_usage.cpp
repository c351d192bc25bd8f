#include "tests/reliability/heap_usage.h"

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TQM8LK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQM8LK_ASAN 1
#endif
#endif

#ifdef TQM8LK_ASAN
// Declared here rather than through <sanitizer/allocator_interface.h>, which clang ships and
// GCC does not; both runtimes export the function.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tqm::testing {

std::size_t HeapInUse() {
#ifdef TQM8LK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    // Small chunks from the arenas plus the large ones mapped on their own.
    return m.uordblks + m.hblkhd;
#endif
}

std::string HeapCounterName() {
#ifdef TQM8LK_ASAN
    return "__sanitizer_get_current_allocated_bytes";
#else
    return "mallinfo2 (uordblks + hblkhd)";
#endif
}

}  // namespace tqm::testing

#pragma once

// Counts heap allocations so a benchmark can show which paths allocate. Include it from exactly
// one source file of a benchmark program: it replaces the global allocation functions.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<std::size_t> allocationCount{0};
} // namespace bench

// Kept out of line so the compiler never pairs an inlined malloc with a free it cannot see.
[[gnu::noinline]] void* operator new(std::size_t size) {
    bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
        return pointer;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    std::free(pointer);
}
[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept {
    std::free(pointer);
}

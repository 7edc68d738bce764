#pragma once

// Replaces operator new and delete for a benchmark program and counts every allocation, so that a
// benchmark can show that a real-time path makes none, and the bytes they hold (now and at most since
// the peak was last reset), so that one can show what a structure takes. Include it in exactly one file
// of the program.

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace quillfen::bench {

inline std::atomic<long> allocations{0};
inline std::atomic<long> heldBytes{0};
inline std::atomic<long> peakHeldBytes{0};

// The peak starts again from what is held now.
inline void resetPeakHeldBytes()
{
    peakHeldBytes.store(heldBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

inline void countHeld(void* memory, long sign)
{
    const long change = sign * static_cast<long>(malloc_usable_size(memory));
    const long now = heldBytes.fetch_add(change, std::memory_order_relaxed) + change;
    long peak = peakHeldBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakHeldBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
}

} // namespace quillfen::bench

// The replaced delete frees what the replaced new took from malloc; GCC, seeing both inlined into one
// program, takes them for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    quillfen::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        quillfen::bench::countHeld(memory, 1);
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* memory) noexcept
{
    if (memory != nullptr) {
        quillfen::bench::countHeld(memory, -1);
    }
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

#pragma GCC diagnostic pop

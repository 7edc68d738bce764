#pragma once

// Replaces operator new and delete for a benchmark program and counts every allocation, so that a
// benchmark can show that a real-time path makes none. Include it in exactly one file of the program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace quillfen::bench {

inline std::atomic<long> allocations{0};

} // namespace quillfen::bench

// The replaced delete frees what the replaced new took from malloc; GCC, seeing both inlined into one
// program, takes them for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    quillfen::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

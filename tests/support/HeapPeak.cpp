/*
 * Under the address sanitizer, allocation hooks keep a running heap size and its highest value in
 * two process-wide atomics, and a HeapPeak reads its growth from them. In other builds both stay
 * 0.
 */
#include "tests/support/HeapPeak.h"

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
std::size_t __sanitizer_get_current_allocated_bytes();
}
#else
#include <malloc.h>
#endif

namespace quillfen::testing {

namespace {

// Counting starts when the hooks go in, so freeing older blocks can take this below zero; only
// differences mean anything.
std::atomic<long long> heapSize{0};
std::atomic<long long> heapHighest{0};

#if defined(__SANITIZE_ADDRESS__)
void allocated(const volatile void*, std::size_t size)
{
    const long long now = heapSize.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long highest = heapHighest.load();
    // A failed exchange reloads `highest`, so the loop ends once this thread's value is stored or
    // another thread has stored one at least as high.
    while (now > highest && !heapHighest.compare_exchange_weak(highest, now)) { }
}

void freed(const volatile void* pointer)
{
    if (pointer != nullptr)
        heapSize.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)));
}
#endif

void installHooks()
{
#if defined(__SANITIZE_ADDRESS__)
    // Hooks cannot be removed: they are installed once and count for the rest of the run.
    static std::once_flag once;
    std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(allocated, freed); });
#endif
}

} // namespace

HeapPeak::HeapPeak()
{
    installHooks();
    m_baseline = heapSize.load();
    // The high mark is shared, so a new HeapPeak restarts it for an older one still alive: measure
    // with one at a time.
    heapHighest.store(m_baseline);
}

HeapPeak::~HeapPeak() = default;

bool HeapPeak::available()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

long long HeapPeak::bytes() const
{
    return heapHighest.load() - m_baseline;
}

std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace quillfen::testing

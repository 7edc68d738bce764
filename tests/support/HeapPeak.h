#pragma once

#include <cstddef>

namespace quillfen::testing {

// How far the heap of this process (every thread) grows above its size when the object was made,
// at its highest, counting what was allocated whether it was touched or not: a reader that mallocs
// the 2 GB a file claims and then fails shows here where the resident memory would not. It counts
// through the address sanitizer's allocation hooks; in a build without it `available()` is false and
// `bytes()` is 0.
class HeapPeak {
public:
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    static bool available();
    // The highest heap size since construction minus the size at construction, in bytes.
    long long bytes() const;

private:
    long long m_baseline = 0;
};

// The bytes the heap of this process (every thread) holds in use now: the address sanitizer's count, or
// the allocator's in a build without it.
std::size_t heapInUse();

} // namespace quillfen::testing

#include "core/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#endif

namespace quillfen {

void returnFreedMemoryToSystem()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

namespace {

// The headroom the heap keeps at its top (the allocator's own default until `keepHeapHeadroom`), and how
// many releases are held. The allocator trims the top of a thread's heap only as memory is freed into
// it, and never below this headroom.
struct HeapHeadroom {
    std::mutex mutex;
    int kept = 128 * 1024;
    int releases = 0;
};

HeapHeadroom& heapHeadroom()
{
    static HeapHeadroom headroom;
    return headroom;
}

} // namespace

FreedMemoryRelease::FreedMemoryRelease()
{
#if defined(__GLIBC__)
    HeapHeadroom& headroom = heapHeadroom();
    const std::scoped_lock lock(headroom.mutex);
    if (headroom.releases++ == 0)
        ::mallopt(M_TOP_PAD, 0);
#endif
}

FreedMemoryRelease::~FreedMemoryRelease()
{
#if defined(__GLIBC__)
    HeapHeadroom& headroom = heapHeadroom();
    {
        const std::scoped_lock lock(headroom.mutex);
        if (--headroom.releases == 0)
            ::mallopt(M_TOP_PAD, headroom.kept);
    }
    returnFreedMemoryToSystem();
#endif
}

#if defined(__linux__)
namespace {

#ifndef MADV_PAGEOUT
constexpr int MADV_PAGEOUT = 21;
#endif

// One mapping of /proc/self/smaps: its range, whether it is a private read-only view of a file, and
// whether the process has changed any of its pages.
struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool readOnlyFile = false;
    bool changed = false;
};

std::size_t handBack(const Mapping& mapping)
{
    if (!mapping.readOnlyFile || mapping.changed || mapping.end <= mapping.begin) {
        return 0;
    }
    const auto length = mapping.end - mapping.begin;
    return ::madvise(reinterpret_cast<void*>(mapping.begin), length, MADV_PAGEOUT) == 0 ? length : 0;
}

} // namespace
#endif

std::size_t returnLaunchCodeToSystem()
{
#if defined(__linux__)
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) {
        return 0;
    }
    std::size_t handedBack = 0;
    Mapping mapping;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long begin = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        unsigned long long offset = 0;
        char device[16] = {};
        unsigned long long inode = 0;
        int pathAt = 0;
        // A mapping's first line: "begin-end perms offset device inode [path]"; its fields follow, one a line.
        if (std::sscanf(
                line, "%lx-%lx %4s %llx %15s %llu %n", &begin, &end, permissions, &offset, device, &inode, &pathAt)
            == 6) {
            handedBack += handBack(mapping);
            mapping = Mapping{};
            mapping.begin = begin;
            mapping.end = end;
            mapping.readOnlyFile = inode != 0 && line[pathAt] == '/' && permissions[1] != 'w' && permissions[3] == 'p';
            continue;
        }
        unsigned long kilobytes = 0;
        if (std::sscanf(line, "Anonymous: %lu kB", &kilobytes) == 1 && kilobytes > 0) {
            mapping.changed = true;
        }
    }
    handedBack += handBack(mapping);
    std::fclose(smaps);
    return handedBack;
#else
    return 0;
#endif
}

void keepHeapHeadroom()
{
#if defined(__GLIBC__)
    HeapHeadroom& headroom = heapHeadroom();
    const std::scoped_lock lock(headroom.mutex);
    headroom.kept = 16 * 1024 * 1024;
    if (headroom.releases == 0)
        ::mallopt(M_TOP_PAD, headroom.kept);
#endif
}

void shareThreadHeaps()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 4);
#endif
}

} // namespace quillfen

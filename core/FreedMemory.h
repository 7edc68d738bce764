#pragma once

#include <cstddef>

namespace quillfen {

// Hands the heap's free pages back to the system. The allocator keeps what a large, short-lived piece of
// work freed (reading a whole file, decoding it) for later use, and the process's resident memory stays
// at that work's peak; after such work, when what it made is in hand, this brings it back down. Costs
// about a millisecond; does nothing where the allocator cannot do it.
void returnFreedMemoryToSystem();

// Hands back the pages of code and read-only data, the program's and its libraries', that the launch read
// in. Building every module, reading the settings and the histories, starting the network and the memory
// store run a great deal of code the idle dashboard never runs again, and the kernel keeps each page so
// read (and its neighbours, read with it) with the process until memory runs short. These pages are clean
// copies of files on disk: what runs later comes back from the page cache, or the disk, on first use.
// Mappings the process has written to (relocated tables, data) are left alone. Returns the bytes of the
// mappings handed back; 0 where the system cannot do it (Linux before 5.4, other systems).
std::size_t returnLaunchCodeToSystem();

// While one is held (on any thread), memory freed into the heap goes back to the system as it is freed,
// down to the last page, instead of staying as the headroom below (which every thread's heap keeps, and
// which `returnFreedMemoryToSystem` cannot hand back from the heaps of threads other than the first).
// Held while a large piece of work with threads of its own is torn down (a movie's decoder, an
// encoder), so that what its threads' heaps held does not stay with the process; at its end the headroom
// is as before and the freed pages are handed back.
class FreedMemoryRelease {
public:
    FreedMemoryRelease();
    ~FreedMemoryRelease();
    FreedMemoryRelease(const FreedMemoryRelease&) = delete;
    FreedMemoryRelease& operator=(const FreedMemoryRelease&) = delete;
};

// Lets the heap's top grow and shrink in steps of 16 MB rather than page by page. An editor's edit
// copies its whole document (the undo step and the edited value) and frees the older copy; without the
// headroom each copy takes its pages from the system anew, and on virtual machines each such page
// fault is costly (a 1,000-clip project's edit took 13 ms instead of 1 ms). At most 16 MB more stay
// with the process. Called once, at start.
void keepHeapHeadroom();

// Lets the program's threads share four heaps instead of taking one each (up to eight a processor). A
// heap keeps pages a thread freed, which only that heap's later use takes up again: after a movie's
// decoder and its threads, a panel's filmstrips or an export, each thread's heap kept some megabytes of
// them (about 50 MB after the media editor's panel had shown a 1080p movie). Shared, they are fewer
// and used again. Called once, at start, before other threads run.
void shareThreadHeaps();

} // namespace quillfen

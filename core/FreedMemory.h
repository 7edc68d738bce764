#pragma once

namespace quillfen {

// Hands the heap's free pages back to the system. The allocator keeps what a large, short-lived piece of
// work freed (reading a whole file, decoding it) for later use, and the process's resident memory stays
// at that work's peak; after such work, when what it made is in hand, this brings it back down. Costs
// about a millisecond; does nothing where the allocator cannot do it.
void returnFreedMemoryToSystem();

// Lets the heap's top grow and shrink in steps of 16 MB rather than page by page. An editor's edit
// copies its whole document (the undo step and the edited value) and frees the older copy; without the
// headroom each copy takes its pages from the system anew, and on virtual machines each such page
// fault is costly (a 1,000-clip project's edit took 13 ms instead of 1 ms). At most 16 MB more stay
// with the process. Called once, at start.
void keepHeapHeadroom();

} // namespace quillfen

#pragma once

namespace quillfen {

// Hands the heap's free pages back to the system. The allocator keeps what a large, short-lived piece of
// work freed (reading a whole file, decoding it) for later use, and the process's resident memory stays
// at that work's peak; after such work, when what it made is in hand, this brings it back down. Costs
// about a millisecond; does nothing where the allocator cannot do it.
void returnFreedMemoryToSystem();

} // namespace quillfen

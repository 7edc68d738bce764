#include "core/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillfen {

void returnFreedMemoryToSystem()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keepHeapHeadroom()
{
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

} // namespace quillfen

#include "platform/HeapTuning.h"

#include <malloc.h>

namespace kestrin::platform {

void KeepTheHeapSmall() {
#if defined(M_ARENA_MAX)  // glibc's tuning
    // One heap for all threads: glibc returns the free end of its main heap to
    // the system, but rarely that of a thread's own. The few threads here
    // allocate little once started, so they hardly ever wait for each other.
    mallopt(M_ARENA_MAX, 1);
    // Blocks of 1 MB and more are mapped on their own and unmapped when freed.
    // A fixed threshold also stops glibc raising it each time such a block is
    // freed, which would move the next ones into the heap. No block of an
    // ordinary tick is that large.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void ReturnFreeMemory() {
#if defined(M_ARENA_MAX)
    malloc_trim(0);
#endif
}

}  // namespace kestrin::platform

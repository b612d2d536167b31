#pragma once

namespace kestrin::platform {

// Keeps the program's heap as small as what it holds. Start-up builds indexes
// of several MB on worker threads; left to its own tuning the allocator keeps
// what they freed for reuse, in heaps of their own that never shrink, and the
// program stays that much larger for its whole life. Call first thing at
// start, before any thread.
void KeepTheHeapSmall();

// Gives the free pages inside the heap back to the system. What the start-up and
// the processes that ended left free between live blocks stays resident otherwise.
// Costs a walk over the heap's free blocks, well under a millisecond here.
void ReturnFreeMemory();

}  // namespace kestrin::platform

#pragma once

namespace kestrin::platform {

// Keeps the program's heap as small as what it holds. Start-up builds indexes
// of several MB on worker threads; left to its own tuning the allocator keeps
// what they freed for reuse, in heaps of their own that never shrink, and the
// program stays that much larger for its whole life. Call first thing at
// start, before any thread.
void KeepTheHeapSmall();

}  // namespace kestrin::platform

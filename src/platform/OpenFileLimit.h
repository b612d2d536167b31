#pragma once

namespace kestrin::platform {

// Lets the program open as many files as the system allows it: the program holds a
// descriptor per process where it can. Call first thing at start, before any thread.
void RaiseOpenFileLimit();

}  // namespace kestrin::platform

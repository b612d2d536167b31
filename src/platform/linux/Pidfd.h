#pragma once

#include <cstdint>

namespace kestrin::platform::pidfd {

// What an attempt to open a descriptor for a process gave.
struct Opened {
    int fd = -1;        // bound to the process, close-on-exec; -1 when none
    bool gone = false;  // with fd -1: the process does not exist, rather than no
                        // descriptor to spare
};

// A descriptor bound to one process. Process tracking must never starve the window
// system's connection, the signal pipe or file reads, so a descriptor that would eat
// into the reserve kept for them is refused (fd -1, not gone), as are the limit's own
// errors and kernels without process descriptors.
Opened Open(std::uint32_t pid);
// The same without the reserve, for a descriptor closed again at once.
Opened OpenBriefly(std::uint32_t pid);

// True once the process has ended: the descriptor then polls readable.
bool HasExited(int fd);

// Sends SIGKILL; false when not permitted or the process is gone.
bool Kill(int fd);

}  // namespace kestrin::platform::pidfd

#pragma once

#include <cstdint>

namespace kestrin::platform::pidfd {

// A descriptor bound to one process (close-on-exec), or -1. The first call raises the
// soft limit of open descriptors to the hard limit, since the program holds one or
// two per process.
int Open(std::uint32_t pid);

// True once the process has ended: the descriptor then polls readable.
bool HasExited(int fd);

// Sends SIGKILL; false when not permitted or the process is gone.
bool Kill(int fd);

}  // namespace kestrin::platform::pidfd

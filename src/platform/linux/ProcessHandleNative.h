#pragma once

#include <cstdint>
#include <string>

#include "platform/ProcessHandle.h"

namespace kestrin::platform {

// The Linux side of a process handle, for the code that shares its descriptor.
class ProcessHandleNative {
public:
    // A handle of a process whose start time was read while `fd` (owned from now on,
    // may be -1) was open.
    static ProcessHandle Make(std::uint32_t pid, std::uint64_t startTime, int fd,
                              const std::string& procRoot);
    // -1 for a null handle or one without a descriptor.
    static int Descriptor(const ProcessHandle& handle);
};

}  // namespace kestrin::platform

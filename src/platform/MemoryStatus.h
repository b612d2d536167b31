#pragma once

#include <cstdint>
#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// How the system's memory is used right now, all in bytes.
struct MemoryStatus {
    std::uint64_t physicalTotal = 0;
    std::uint64_t physicalAvailable = 0;
    std::uint64_t commitTotal = 0;  // current commit charge
    std::uint64_t commitLimit = 0;
    std::uint64_t kernelPaged = 0;
    std::uint64_t kernelNonpaged = 0;
    std::uint64_t modified = 0;  // written-to file pages not yet on disk, part of the cache
    std::uint64_t freeZero = 0;  // pages holding nothing
    std::uint64_t cached = 0;    // the file cache
};

std::optional<MemoryStatus> ReadMemoryStatus(const SysPaths& paths = {});

}  // namespace kestrin::platform

#pragma once

#include <cstdint>
#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Physical memory visible to the operating system, in bytes.
std::optional<std::uint64_t> TotalPhysicalMemoryBytes(const SysPaths& paths = {});

// Memory physically installed in the machine, in KB; empty when the platform
// cannot tell (callers then fall back to the visible total).
std::optional<std::uint64_t> InstalledMemoryKB(const SysPaths& paths = {});

}  // namespace kestrin::platform

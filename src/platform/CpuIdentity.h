#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// One processor cache, as the system describes each instance of it.
struct CacheDescriptor {
    int level = 0;
    std::uint64_t sizeBytes = 0;

    bool operator==(const CacheDescriptor&) const = default;
};

struct ProcessorTopology {
    int numaNodes = 0;
    int packages = 0;
    int cores = 0;
    int logicalProcessors = 0;
    // Every cache instance, data and instruction caches counted apart, in the
    // order of the processors that own them.
    std::vector<CacheDescriptor> caches;
};

enum class Virtualization { Unknown, Enabled, NotCapable, VirtualMachine };

// The processor's marketing name, whole; empty when the system does not say.
std::optional<std::string> ProcessorName(const SysPaths& paths = {});

std::optional<ProcessorTopology> ReadProcessorTopology(const SysPaths& paths = {});

// The logical processors of each NUMA node, nodes by number; empty when the system
// describes no nodes.
std::vector<std::vector<int>> NumaNodeProcessors(const SysPaths& paths = {});

// Logical processors online, at least 1.
int OnlineProcessorCount();

// Highest clock the first processor can run at, in MHz.
std::optional<double> MaximumClockMHz(const SysPaths& paths = {});

Virtualization ReadVirtualization(const SysPaths& paths = {});

}  // namespace kestrin::platform

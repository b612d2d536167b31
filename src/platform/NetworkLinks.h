#pragma once

#include <cstdint>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The wired Ethernet adapters whose link speed is known, taken together.
struct EthernetTraffic {
    std::uint64_t bytes = 0;                  // received plus sent since they came up
    std::uint64_t capacityBitsPerSecond = 0;  // sum of link speeds; 0 when none is known
};

// Reads the adapters' counters and link speeds; all zero when there is none.
EthernetTraffic ReadEthernetTraffic(const SysPaths& paths = {});

}  // namespace kestrin::platform

#pragma once

#include <cstdint>
#include <optional>

#include "platform/NetworkLinks.h"

namespace kestrin {

// The Network header total: the share of the Ethernet adapters' link capacity that
// their traffic used since the previous reading.
class NetworkTotal {
public:
    // Percent, 0 to 100; 0 for the first reading and when no link speed is known.
    double Update(const platform::EthernetTraffic& traffic, std::uint64_t now100ns);

private:
    struct Reading {
        std::uint64_t bytes = 0;
        std::uint64_t capacity = 0;
        std::uint64_t time = 0;
    };
    std::optional<Reading> m_last;
};

}  // namespace kestrin

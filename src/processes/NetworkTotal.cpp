#include "processes/NetworkTotal.h"

#include <algorithm>

namespace kestrin {

double NetworkTotal::Update(const platform::EthernetTraffic& traffic, std::uint64_t now100ns) {
    const std::optional<Reading> last = m_last;
    m_last = Reading{traffic.bytes, traffic.capacityBitsPerSecond, now100ns};
    // A different set of adapters makes the byte counts incomparable.
    if (!last || traffic.capacityBitsPerSecond == 0 ||
        last->capacity != traffic.capacityBitsPerSecond || now100ns <= last->time ||
        traffic.bytes < last->bytes) {
        return 0.0;
    }
    const double seconds = static_cast<double>(now100ns - last->time) / 1e7;
    const double bits = static_cast<double>(traffic.bytes - last->bytes) * 8.0;
    return std::clamp(bits / seconds / static_cast<double>(traffic.capacityBitsPerSecond) * 100.0,
                      0.0, 100.0);
}

}  // namespace kestrin

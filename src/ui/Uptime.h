#pragma once

#include <cstdint>

namespace kestrin {

// The program's own running time, counted in refresh ticks weighted by the
// refresh interval (not the system's up-time).
struct Uptime {
    float seconds = 0.0f;
    std::int32_t minutes = 0;
    std::int32_t hours = 0;
    std::int32_t days = 0;
};

void AdvanceUptime(Uptime& uptime, float interval);

}  // namespace kestrin

#include "ui/Uptime.h"

namespace kestrin {

void AdvanceUptime(Uptime& uptime, float interval) {
    uptime.seconds += interval;
    if (static_cast<int>(uptime.seconds) >= 60) {
        uptime.minutes += 1;
        uptime.seconds -= 60.0f;
    }
    if (uptime.minutes == 60) {
        uptime.minutes = 0;
        uptime.hours += 1;
    }
    if (uptime.hours == 24) {
        uptime.hours = 0;
        uptime.days += 1;
    }
}

}  // namespace kestrin

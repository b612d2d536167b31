#include "procinfo/ProcessRates.h"

#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

constexpr double k100nsPerSecond = 10'000'000.0;

// One counter's step: rate over the elapsed time, then the new baseline.
void Step(std::uint64_t& lastTime, std::uint64_t& lastBytes, double& rate, std::uint64_t now,
          std::optional<std::uint64_t> bytes) {
    if (!bytes) {
        rate = 0.0;
        lastTime = 0;  // the next reading starts afresh
        return;
    }
    if (lastTime == 0) {
        rate = 0.0;
    } else if (now > lastTime) {
        // A counter that went back (a restarted count) moved nothing we can tell.
        const std::uint64_t moved = *bytes >= lastBytes ? *bytes - lastBytes : 0;
        rate = static_cast<double>(moved) / (static_cast<double>(now - lastTime) / k100nsPerSecond);
    } else {
        return;  // no time passed: keep the rate and the baseline
    }
    lastTime = now;
    lastBytes = *bytes;
}

}  // namespace

void UpdateDiskRate(ProcessRecord& record, std::uint64_t now, std::optional<std::uint64_t> bytes) {
    Step(record.lastIoTime, record.lastDiskBytes, record.diskRate, now, bytes);
}

void UpdateNetworkRate(ProcessRecord& record, std::uint64_t now,
                       std::optional<std::uint64_t> bytes) {
    Step(record.lastNetworkTime, record.lastNetworkBytes, record.networkRate, now, bytes);
}

}  // namespace kestrin

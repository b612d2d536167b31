#include "performance/ScaleLadder.h"

#include <cmath>
#include <cstdint>

namespace kestrin {

namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1024.0 * 1024.0;

struct Step {
    std::uint64_t belowKb;  // the rung holds while the whole KB (or Kbit) count is below this
    const char* label;
    double scale;
};

// The top rungs reach past 10 Gb/s links and fast solid-state disks, so a
// busy device keeps its curve on the graph.
constexpr Step kDiskSteps[] = {
    {200, "100 KB/s", 100 * kKilo},
    {500, "500 KB/s", 500 * kKilo},
    {1024, "1 MB/s", 1 * kMega},
    {5 * 1024, "5 MB/s", 5 * kMega},
    {10 * 1024, "10 MB/s", 10 * kMega},
    {50 * 1024, "50 MB/s", 50 * kMega},
    {100 * 1024, "100 MB/s", 100 * kMega},
    {250 * 1024, "250 MB/s", 250 * kMega},
    {500 * 1024, "500 MB/s", 500 * kMega},
    {1000 * 1024, "1000 MB/s", 1000 * kMega},
    {2048 * 1024, "2 GB/s", 2048 * kMega},
    {4096 * 1024, "4 GB/s", 4096 * kMega},
    {8192 * 1024, "8 GB/s", 8192 * kMega},
    {16384 * 1024, "16 GB/s", 16384 * kMega},
    {UINT64_MAX, "32 GB/s", 32768 * kMega},
};

constexpr Step kNetworkSteps[] = {
    {200, "100 Kbps", 100 * kKilo / 8},
    {500, "500 Kbps", 500 * kKilo / 8},
    {1024, "1 Mbps", 1 * kMega / 8},
    {5 * 1024, "5 Mbps", 5 * kMega / 8},
    {10 * 1024, "10 Mbps", 10 * kMega / 8},
    {50 * 1024, "50 Mbps", 50 * kMega / 8},
    {100 * 1024, "100 Mbps", 100 * kMega / 8},
    {250 * 1024, "250 Mbps", 250 * kMega / 8},
    {500 * 1024, "500 Mbps", 500 * kMega / 8},
    {1000 * 1024, "1000 Mbps", 1000 * kMega / 8},
    {2560 * 1024, "2.5 Gbps", 2560 * kMega / 8},
    {5120 * 1024, "5 Gbps", 5120 * kMega / 8},
    {10240 * 1024, "10 Gbps", 10240 * kMega / 8},
    {25600 * 1024, "25 Gbps", 25600 * kMega / 8},
    {40960 * 1024, "40 Gbps", 40960 * kMega / 8},
    {UINT64_MAX, "100 Gbps", 102400 * kMega / 8},
};

// Whole KB of a rate, in 64 bits: no rate wraps or turns negative.
std::uint64_t WholeKb(double rate) {
    if (!(rate > 0))  // also NaN
        return 0;
    if (rate >= 1.8e19)
        return UINT64_MAX / 1024;
    return static_cast<std::uint64_t>(rate) / 1024;
}

template <std::size_t N>
ScaleRung Choose(const Step (&steps)[N], double rate) {
    const std::uint64_t kb = WholeKb(rate);
    for (const Step& step : steps) {
        if (kb < step.belowKb)
            return {QString::fromLatin1(step.label), step.scale};
    }
    return {QString::fromLatin1(steps[N - 1].label), steps[N - 1].scale};
}

}  // namespace

ScaleRung ChooseDiskRung(double readBytesPerSecond, double writeBytesPerSecond) {
    return Choose(kDiskSteps, std::fmax(readBytesPerSecond, writeBytesPerSecond));
}

ScaleRung ChooseNetworkRung(double receivedBytesPerSecond, double sentBytesPerSecond) {
    return Choose(kNetworkSteps, std::fmax(receivedBytesPerSecond, sentBytesPerSecond) * 8.0);
}

ScaleRung FirstDiskRung() {
    return {QString::fromLatin1(kDiskSteps[0].label), kDiskSteps[0].scale};
}

ScaleRung FirstNetworkRung() {
    return {QString::fromLatin1(kNetworkSteps[0].label), kNetworkSteps[0].scale};
}

void RescaleHistory(std::span<float> values, double oldScale, double newScale) {
    if (!(oldScale > 0) || !(newScale > 0) || oldScale == newScale)
        return;
    const double ratio = newScale / oldScale;
    for (float& value : values)
        value = static_cast<float>(static_cast<double>(value) / ratio);
}

}  // namespace kestrin

#include "performance/ScaleLadder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrin {

namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1024.0 * 1024.0;

struct Step {
    const char* label;
    double scale;  // bytes per second at the top
};

// The top rungs reach past 10 Gb/s links and fast solid-state disks, so a
// busy device keeps its curve on the graph.
constexpr Step kDiskSteps[] = {
    {"100 KB/s", 100 * kKilo},   {"500 KB/s", 500 * kKilo},  {"1 MB/s", 1 * kMega},
    {"5 MB/s", 5 * kMega},       {"10 MB/s", 10 * kMega},    {"50 MB/s", 50 * kMega},
    {"100 MB/s", 100 * kMega},   {"250 MB/s", 250 * kMega},  {"500 MB/s", 500 * kMega},
    {"1000 MB/s", 1000 * kMega}, {"2 GB/s", 2048 * kMega},   {"4 GB/s", 4096 * kMega},
    {"8 GB/s", 8192 * kMega},    {"16 GB/s", 16384 * kMega}, {"32 GB/s", 32768 * kMega},
};

constexpr Step kNetworkSteps[] = {
    {"100 Kbps", 100 * kKilo / 8},  {"500 Kbps", 500 * kKilo / 8},
    {"1 Mbps", 1 * kMega / 8},      {"5 Mbps", 5 * kMega / 8},
    {"10 Mbps", 10 * kMega / 8},    {"50 Mbps", 50 * kMega / 8},
    {"100 Mbps", 100 * kMega / 8},  {"250 Mbps", 250 * kMega / 8},
    {"500 Mbps", 500 * kMega / 8},  {"1000 Mbps", 1000 * kMega / 8},
    {"2.5 Gbps", 2560 * kMega / 8}, {"5 Gbps", 5120 * kMega / 8},
    {"10 Gbps", 10240 * kMega / 8}, {"25 Gbps", 25600 * kMega / 8},
    {"40 Gbps", 40960 * kMega / 8}, {"100 Gbps", 102400 * kMega / 8},
};

template <std::size_t N>
ScaleRung Choose(const Step (&steps)[N], double rate) {
    // The smallest rung that holds the rate: its curve stays inside the graph.
    if (!(rate > 0))  // also NaN
        return {QString::fromLatin1(steps[0].label), steps[0].scale};
    for (const Step& step : steps) {
        if (rate <= step.scale)
            return {QString::fromLatin1(step.label), step.scale};
    }
    return {QString::fromLatin1(steps[N - 1].label), steps[N - 1].scale};
}

}  // namespace

ScaleRung ChooseDiskRung(double readBytesPerSecond, double writeBytesPerSecond) {
    return Choose(kDiskSteps, std::fmax(readBytesPerSecond, writeBytesPerSecond));
}

ScaleRung ChooseNetworkRung(double receivedBytesPerSecond, double sentBytesPerSecond) {
    return Choose(kNetworkSteps, std::fmax(receivedBytesPerSecond, sentBytesPerSecond));
}

ScaleRung FirstDiskRung() {
    return {QString::fromLatin1(kDiskSteps[0].label), kDiskSteps[0].scale};
}

ScaleRung FirstNetworkRung() {
    return {QString::fromLatin1(kNetworkSteps[0].label), kNetworkSteps[0].scale};
}

double LargestValue(std::span<const float> values) {
    float largest = 0.0f;
    for (const float value : values) {
        if (value > largest)  // NaN never wins
            largest = value;
    }
    return largest;
}

void ScaleHistory(std::span<const float> rates, double scale, std::span<float> shown) {
    const std::size_t n = std::min(rates.size(), shown.size());
    if (!(scale > 0)) {
        std::fill_n(shown.begin(), n, 0.0f);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double rate = rates[i] > 0 ? rates[i] : 0.0;
        shown[i] = static_cast<float>(rate / scale);
    }
}

}  // namespace kestrin

#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/CpuTimes.h"

namespace kestrin {

// Busy and kernel shares of one processor over an interval, 0 to 1.
struct ProcessorShare {
    float utilization = 0.0f;
    float kernel = 0.0f;
};

// Shares between two readings of one processor's times, in whole percent
// steps with the idle share truncated; empty when no time passed between them.
std::optional<ProcessorShare> ComputeProcessorShare(const platform::ProcessorTimes& previous,
                                                    const platform::ProcessorTimes& current);

struct CpuAverages {
    double utilization = 0.0;
    double kernel = 0.0;
};

// Samples every logical processor once per tick into per-processor graph
// histories. Its buffers are sized once, so a tick allocates nothing.
class CpuMonitor {
public:
    CpuMonitor(int processors, platform::SysPaths paths = {});

    int Processors() const { return static_cast<int>(m_curTimes.size()); }

    // The baseline that the first Sample measures against.
    void TakeBaseline();

    // Shifts the histories (Processors() cells of 61 samples each) and writes
    // each processor's shares into the newest slots; returns the averages.
    CpuAverages Sample(std::span<float> utilization, std::span<float> kernel);

private:
    platform::CpuTimesReader m_reader;
    std::vector<platform::ProcessorTimes> m_prevTimes;
    std::vector<platform::ProcessorTimes> m_curTimes;
};

}  // namespace kestrin

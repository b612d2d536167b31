/*
 * Turns two readings of per-processor time counters into busy and kernel shares and writes them
 * into the graph histories. Sample first copies the previous times into the current ones, reads
 * over them, shifts the histories and fills the newest slots. It then rolls the current times into
 * the previous ones, so each call measures the interval since the last call or since TakeBaseline.
 */
#include "performance/CpuMonitor.h"

#include <algorithm>

#include "performance/GraphHistory.h"

namespace kestrin {

std::optional<ProcessorShare> ComputeProcessorShare(const platform::ProcessorTimes& previous,
                                                    const platform::ProcessorTimes& current) {
    const std::int64_t idle = current.idle - previous.idle;
    const std::int64_t kernel = current.kernel - previous.kernel;
    const std::int64_t user = current.user - previous.user;
    // Idle is not added to total, so the arithmetic treats idle time as part of kernel time. With
    // kernel 60 (idle 50 of it) and user 40: total 100, q1 is 50 and utilization 0.5; q2 is 90 and
    // kernel 0.1, that is kernel time without idle.
    const std::int64_t total = kernel + user;
    if (total <= 0)
        return std::nullopt;
    // Counters that step back (iowait may) must not push a share outside 0..1.
    const auto percent = [total](std::int64_t part) {
        // Integer division truncates, so 2 of 3 gives 66.
        return std::clamp<std::int64_t>(part * 100 / total, 0, 100);
    };
    const std::int64_t q1 = percent(idle);
    const std::int64_t q2 = percent(user + idle);
    return ProcessorShare{static_cast<float>((100.0 - static_cast<double>(q1)) / 100.0),
                          static_cast<float>((100.0 - static_cast<double>(q2)) / 100.0)};
}

CpuMonitor::CpuMonitor(int processors, platform::SysPaths paths)
    : m_reader(std::move(paths)),
      m_prevTimes(static_cast<std::size_t>(std::max(processors, 1))),
      m_curTimes(m_prevTimes.size()) {}

void CpuMonitor::TakeBaseline() {
    m_reader.Read(m_prevTimes);
}

CpuAverages CpuMonitor::Sample(std::span<float> utilization, std::span<float> kernel) {
    // A processor the system does not list this time (offline) keeps its
    // previous times, so its interval is empty and its value is carried over.
    std::copy(m_prevTimes.begin(), m_prevTimes.end(), m_curTimes.begin());
    m_reader.Read(m_curTimes);
    const std::size_t n = m_curTimes.size();
    // With histories too short for every processor, the averages are zero and nothing is shifted.
    // m_prevTimes is left as it was, so the next interval runs from the older reading.
    if (utilization.size() < n * kHistorySlots || kernel.size() < n * kHistorySlots)
        return {};
    ShiftHistory(utilization);
    ShiftHistory(kernel);

    CpuAverages sum;
    for (std::size_t i = 0; i < n; ++i) {
        float& u = utilization[i * kHistorySlots + kNewestSlot];
        float& k = kernel[i * kHistorySlots + kNewestSlot];
        if (const auto share = ComputeProcessorShare(m_prevTimes[i], m_curTimes[i])) {
            u = share->utilization;
            k = share->kernel;
        }
        m_prevTimes[i] = m_curTimes[i];
        sum.utilization += u;
        sum.kernel += k;
    }
    // The constructor keeps at least one processor, so n is never zero here.
    return {sum.utilization / static_cast<double>(n), sum.kernel / static_cast<double>(n)};
}

}  // namespace kestrin

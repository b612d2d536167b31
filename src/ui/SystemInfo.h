#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrin {

// System figures shared by the process and performance parts; written and
// read on the user-interface thread only.
struct SystemInfo {
    std::int32_t m_nProcessCount = 0;
    double m_dCpuPercent = 0.0;
    double m_dMemoryPercent = 0.0;
    // Written by the Performance panel's tick, which runs before the Processes
    // view's: the header totals the same counters as the pages.
    double m_dDiskPercent = 0.0;     // busy share, the mean over the physical disks
    double m_dNetworkPercent = 0.0;  // share of the adapters' known link capacity
    // Absolute figures of the same tick; empty while nothing can be read.
    std::optional<double> m_dDiskBytesPerSecond;     // all disks' reads and writes
    std::optional<double> m_dNetworkBytesPerSecond;  // all adapters' traffic
    std::optional<double> m_dLinkBitsPerSecond;      // adapters that report a speed
    std::uint64_t m_ullInUseBytes = 0;
    double m_dModifiedBytes = 0.0;
    double m_dStandbyBytes = 0.0;
    std::uint64_t m_nInstalledMemoryKB = 0;
    std::uint64_t m_ullTotalPhys = 0;
    std::int32_t m_nNumaNodes = 0;
    std::int32_t m_nSockets = 0;
    std::int32_t m_nCores = 0;
    std::int32_t m_nLogicalProcessors = 0;
    QString m_strL1Cache;
    QString m_strL2Cache;
    QString m_strL3Cache;
    QString m_strMemoryType;
};

}  // namespace kestrin

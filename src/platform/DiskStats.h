#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Running totals of one block device since it appeared.
struct DiskCounters {
    std::uint64_t sectorsRead = 0;     // 512-byte units
    std::uint64_t sectorsWritten = 0;  // 512-byte units
    std::uint64_t completedIos = 0;    // reads plus writes
    std::uint64_t ioWaitMs = 0;        // time those I/Os took, summed
    std::uint64_t busyMs = 0;          // time the device had I/O in flight
};

// One reading of every block device's counters. Refresh reuses its storage,
// so a tick allocates nothing once the device set is stable.
class DiskStatsReader {
public:
    explicit DiskStatsReader(SysPaths paths = {});

    // False when the counters cannot be read at all; then nothing is found.
    bool Refresh();
    // The device's counters; empty when its line is missing or malformed.
    std::optional<DiskCounters> Find(std::string_view name) const;
    // Changes whenever a device appears or vanishes.
    std::uint64_t DeviceSignature() const { return m_signature; }

private:
    struct Line {
        std::string name;
        std::optional<DiskCounters> counters;
    };
    SysPaths m_paths;
    std::string m_buffer;
    std::vector<Line> m_lines;
    std::size_t m_count = 0;
    std::uint64_t m_signature = 0;
};

}  // namespace kestrin::platform

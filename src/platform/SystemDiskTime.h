#pragma once

#include <cstdint>
#include <memory>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Share of time the machine's physical disks were busy, averaged over the
// disks, as a percentage between two collects.
class SystemDiskTime {
public:
    explicit SystemDiskTime(SysPaths paths = {});
    ~SystemDiskTime();
    SystemDiskTime(const SystemDiskTime&) = delete;
    SystemDiskTime& operator=(const SystemDiskTime&) = delete;

    // Finds the disks to watch. False when there is nothing to measure.
    bool Open();
    // Takes a sample; the value is the busy share since the previous sample.
    void Collect();
    // Same, at a given time in ms of a monotonic clock (lets tests set the interval).
    void Collect(std::uint64_t nowMs);
    // 0 to 100; 0 until two samples exist.
    double Value() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kestrin::platform

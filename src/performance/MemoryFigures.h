#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "performance/SmbiosMemoryDevices.h"
#include "platform/MemoryStatus.h"

namespace kestrin {

// What one tick derives from the memory status.
struct MemoryFigures {
    double modifiedBytes = 0.0;
    double standbyBytes = 0.0;
    double cachedBytes = 0.0;
    std::uint64_t inUseBytes = 0;
    double fraction = 0.0;  // of the visible total; 0 when that is unknown
    double percent = 0.0;
};

// In use is the memory not available; the available memory beyond the free
// pages is the modified (dirty) part of the cache and the standby rest, so
// in use, modified, standby and free add up to the total. Nothing goes below 0.
MemoryFigures ComputeMemoryFigures(const platform::MemoryStatus& status, std::uint64_t totalPhys);

// Installed memory the system cannot see; 0 when the installed figure is
// not above the visible total.
std::uint64_t HardwareReservedBytes(std::uint64_t installedKB, std::uint64_t totalPhys);

// "1023.0 MB", or "1.0 GB" from 1024 MB on.
QString FormatMbOrGb(double mb);

// Current commit charge against the limit; the limit alone picks the unit.
QString FormatCommitted(std::uint64_t chargeBytes, std::uint64_t limitBytes);

// The memory item's summary: "3.2/7.9 GB (41%)".
QString FormatMemorySummary(std::uint64_t inUseBytes, std::uint64_t totalPhys, double percent);

// Values of the six grid cells of the memory page.
std::array<QString, 6> MemoryCellValues(const platform::MemoryStatus& status,
                                        const MemoryFigures& figures);

// Labels and values of the memory page's module facts, one per line. Facts
// the firmware does not give (no tables, no module) are left out, not shown
// as zero.
struct ModuleFactLines {
    QString labels;
    QString values;
};
ModuleFactLines MemoryModuleFacts(const MemoryDeviceSummary& modules, double reservedMB);

}  // namespace kestrin

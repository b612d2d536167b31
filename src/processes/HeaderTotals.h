#pragma once

#include <QString>
#include <optional>

namespace kestrin {

// The machine's figures of one tick that the Processes header totals; a figure that
// cannot be read yet is empty.
struct HeaderFigures {
    double cpuPercent = 0.0;
    double memoryPercent = 0.0;
    double memoryInUseBytes = 0.0;
    std::optional<double> diskPercent;  // active time
    std::optional<double> diskBytesPerSecond;
    std::optional<double> networkPercent;  // of the known link capacity
    std::optional<double> networkBytesPerSecond;
};

// The total above a resource column: the machine's share in use, as the cells show
// shares ("42%"), or the machine's figure in the units of the cells ("3.1 GB",
// "12.5 MB/s", "820.4 KB/s"); "-" for a figure not known.
QString MemoryTotalText(const HeaderFigures& figures, bool share);
QString DiskTotalText(const HeaderFigures& figures, bool share);
QString NetworkTotalText(const HeaderFigures& figures, bool share);

}  // namespace kestrin

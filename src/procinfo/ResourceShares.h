#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrin {

struct SystemInfo;

// The machine's figures of one tick that a process's share is taken of. A figure that
// is not known (the devices are not sampled yet, no adapter reports its link speed)
// is empty, and so is every share of it.
struct MachineTotals {
    double physicalBytes = 0.0;
    // Mean active time of the disks, and what all of them read and wrote per second.
    std::optional<double> diskBusyPercent;
    std::optional<double> diskBytesPerSecond;
    // Link speed of the adapters that report one.
    std::optional<double> linkBitsPerSecond;
};

// The totals as the system figures hold them; the disks' and adapters' only once the
// Performance panel samples them (`devicesSampled`).
MachineTotals MachineTotalsOf(const SystemInfo& info, bool devicesSampled);

// A process's share of the machine, in percent:
// - memory: its private working set of the physical memory;
// - disk: the disks' active time in proportion to the bytes it moved of all that the
//   disks moved, so the shares of all processes add up to the busy figure the
//   header shows; a process cannot take more than the whole;
// - network: its traffic of the adapters' link capacity, at most 100.
std::optional<double> MemorySharePercent(double kilobytes, const MachineTotals& totals);
std::optional<double> DiskSharePercent(double bytesPerSecond, const MachineTotals& totals);
std::optional<double> NetworkSharePercent(double bytesPerSecond, const MachineTotals& totals);

// A share as a cell shows it, "12.5%"; "-" when it is not known.
QString FormatShareCell(std::optional<double> percent);

// The resource cells of a process (or a user's sum of them), as a share of the
// machine when `share` is set, else as the figure itself.
QString MemoryCellText(double kilobytes, bool share, const MachineTotals& totals);
QString DiskCellText(double bytesPerSecond, bool share, const MachineTotals& totals);
QString NetworkCellText(double bytesPerSecond, bool share, const MachineTotals& totals);

}  // namespace kestrin

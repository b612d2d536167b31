#include "performance/MemoryFigures.h"

#include <algorithm>

namespace kestrin {

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = kMB * 1024.0;

double Difference(std::uint64_t a, std::uint64_t b) {
    return a > b ? static_cast<double>(a - b) : 0.0;
}

// Whole megabytes, as the page shows byte counts that have no useful fraction.
double WholeMB(std::uint64_t bytes) {
    return static_cast<double>(bytes >> 20);
}

}  // namespace

MemoryFigures ComputeMemoryFigures(const platform::MemoryStatus& status, std::uint64_t totalPhys) {
    MemoryFigures figures;
    figures.modifiedBytes = static_cast<double>(status.modified);
    figures.standbyBytes = Difference(status.physicalAvailable, status.freeZero);
    const double used = Difference(status.physicalTotal, status.physicalAvailable);
    figures.inUseBytes = static_cast<std::uint64_t>(std::max(0.0, used - figures.modifiedBytes));
    if (totalPhys > 0) {
        figures.fraction = static_cast<double>(figures.inUseBytes) / static_cast<double>(totalPhys);
    }
    figures.percent = figures.fraction * 100.0;
    return figures;
}

std::uint64_t HardwareReservedBytes(std::uint64_t installedKB, std::uint64_t totalPhys) {
    const std::uint64_t installed = installedKB * 1024;
    return installed > totalPhys ? installed - totalPhys : 0;
}

QString FormatMbOrGb(double mb) {
    if (mb >= 1024.0)
        return QString::asprintf("%0.1f GB", mb / 1024.0);
    return QString::asprintf("%0.1f MB", mb);
}

QString FormatCommitted(std::uint64_t chargeBytes, std::uint64_t limitBytes) {
    const double a = static_cast<double>(chargeBytes) / kMB;
    const double b = static_cast<double>(limitBytes) / kMB;
    if (b >= 1024.0)
        return QString::asprintf("%0.1f/%0.1f GB", a / 1024.0, b / 1024.0);
    return QString::asprintf("%0.1f/%0.1f MB", a, b);
}

QString FormatMemorySummary(std::uint64_t inUseBytes, std::uint64_t totalPhys, double percent) {
    return QString::asprintf("%.1f/%.1f GB (%.2f%%)", static_cast<double>(inUseBytes) / kGB,
                             static_cast<double>(totalPhys) / kGB, percent);
}

std::array<QString, 6> MemoryCellValues(const platform::MemoryStatus& status,
                                        const MemoryFigures& figures) {
    return {FormatMbOrGb(WholeMB(figures.inUseBytes)),
            FormatMbOrGb(WholeMB(status.physicalAvailable)),
            FormatCommitted(status.commitTotal, status.commitLimit),
            FormatMbOrGb((figures.standbyBytes + figures.modifiedBytes) / kMB),
            FormatMbOrGb(static_cast<double>(status.kernelPaged) / kMB),
            FormatMbOrGb(static_cast<double>(status.kernelNonpaged) / kMB)};
}

}  // namespace kestrin

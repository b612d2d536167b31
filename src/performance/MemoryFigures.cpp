/*
 * Derives the memory page's figures from one memory status sample and formats them.
 * ComputeMemoryFigures splits physical memory into in use, modified and standby. MemoryCellValues
 * and FormatMemorySummary turn those results and the status into text. MemoryModuleFacts builds
 * the module lines as matching label and value strings.
 */
#include "performance/MemoryFigures.h"

#include <QStringList>
#include <algorithm>

namespace kestrin {

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = kMB * 1024.0;

// Clamped subtraction: a smaller first value gives 0, not an unsigned wrap.
double Difference(std::uint64_t a, std::uint64_t b) {
    return a > b ? static_cast<double>(a - b) : 0.0;
}

// Whole megabytes, as the page shows byte counts that have no useful fraction.
double WholeMB(std::uint64_t bytes) {
    // Shifting by 20 drops the fraction: 1,572,864 bytes is 1 MB.
    return static_cast<double>(bytes >> 20);
}

}  // namespace

MemoryFigures ComputeMemoryFigures(const platform::MemoryStatus& status, std::uint64_t totalPhys) {
    MemoryFigures figures;
    // Dirty pages are counted in the available memory already; taking them
    // from the used memory as well would count them twice.
    const double reclaimable = Difference(status.physicalAvailable, status.freeZero);
    // Example: 4000 MB available and 1000 MB free leave 3000 MB; 500 MB modified leaves 2500 MB
    // standby, while 3500 MB modified is capped at 3000 MB and standby is 0.
    figures.modifiedBytes = std::min(static_cast<double>(status.modified), reclaimable);
    figures.standbyBytes = reclaimable - figures.modifiedBytes;
    figures.cachedBytes = static_cast<double>(status.cached);
    // In use comes from the status's own total, but the fraction divides by the total passed in.
    figures.inUseBytes = status.physicalTotal > status.physicalAvailable
                             ? status.physicalTotal - status.physicalAvailable
                             : 0;
    // A total of 0 leaves both the fraction and the percent at 0.
    if (totalPhys > 0) {
        figures.fraction = static_cast<double>(figures.inUseBytes) / static_cast<double>(totalPhys);
    }
    figures.percent = figures.fraction * 100.0;
    return figures;
}

std::uint64_t HardwareReservedBytes(std::uint64_t installedKB, std::uint64_t totalPhys) {
    // Example: 16,777,216 KB installed is 17,179,869,184 bytes, and the visible total is taken
    // from that.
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
    // The limit picks the unit: 900 MB against 2048 MB prints "0.9/2.0 GB".
    if (b >= 1024.0)
        return QString::asprintf("%0.1f/%0.1f GB", a / 1024.0, b / 1024.0);
    return QString::asprintf("%0.1f/%0.1f MB", a, b);
}

QString FormatMemorySummary(std::uint64_t inUseBytes, std::uint64_t totalPhys, double percent) {
    // A whole percent: the row is narrow, the page has the exact figures.
    return QString::asprintf("%.1f/%.1f GB (%.0f%%)", static_cast<double>(inUseBytes) / kGB,
                             static_cast<double>(totalPhys) / kGB, percent);
}

std::array<QString, 6> MemoryCellValues(const platform::MemoryStatus& status,
                                        const MemoryFigures& figures) {
    // In use and available are whole megabytes; the other cells keep their fraction.
    return {FormatMbOrGb(WholeMB(figures.inUseBytes)),
            FormatMbOrGb(WholeMB(status.physicalAvailable)),
            FormatCommitted(status.commitTotal, status.commitLimit),
            FormatMbOrGb(figures.cachedBytes / kMB),
            FormatMbOrGb(static_cast<double>(status.kernelPaged) / kMB),
            FormatMbOrGb(static_cast<double>(status.kernelNonpaged) / kMB)};
}

ModuleFactLines MemoryModuleFacts(const MemoryDeviceSummary& modules, double reservedMB) {
    QStringList labels;
    QStringList values;
    const auto add = [&labels, &values](const char* label, const QString& value) {
        labels << QString::fromLatin1(label);
        values << value;
    };
    // A speed or slot count of 0 counts as unknown and its line is left out; the reserved line is
    // always there, so there is at least one line.
    if (modules.speedMHz > 0)
        add("Speed:", QString::asprintf("%d MHz", modules.speedMHz));
    if (modules.slotCount > 0)
        add("Slots used:", QString::asprintf("%d of %d", modules.occupied, modules.slotCount));
    if (!modules.formFactor.isEmpty())
        add("Form factor:", modules.formFactor);
    add("Hardware reserved:", QString::asprintf("%0.0f MB", reservedMB));
    return {labels.join(QLatin1Char('\n')), values.join(QLatin1Char('\n'))};
}

}  // namespace kestrin

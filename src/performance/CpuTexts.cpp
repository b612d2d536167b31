/*
 * Formats the CPU page's texts (cache sizes, uptime, clock, virtualization, summary percent),
 * picks a grid shape for the per-processor graphs and copies the platform's topology into
 * SystemInfo.
 */
#include "performance/CpuTexts.h"

#include <cmath>

namespace kestrin {

namespace {

// The caches of one level together, data and instruction alike, in KB.
QString FormatLevel(std::uint64_t kb, bool allowMB) {
    const char* unit = "KB";
    // Strictly greater, so exactly 1024 KB stays "1024KB". The division truncates, so 1536 KB
    // shows as "1MB"; L1 is always shown in KB.
    if (allowMB && kb > 1024) {
        kb /= 1024;
        unit = "MB";
    }
    return QString::asprintf("%llu%s", static_cast<unsigned long long>(kb), unit);
}

}  // namespace

CacheTexts FormatCacheTexts(const std::vector<platform::CacheDescriptor>& caches) {
    std::uint64_t kb[3] = {};
    for (const auto& cache : caches) {
        if (cache.level >= 1 && cache.level <= 3)
            kb[cache.level - 1] += cache.sizeBytes / 1024;
    }
    return {FormatLevel(kb[0], false), FormatLevel(kb[1], true), FormatLevel(kb[2], true)};
}

GridShape ProcessorGrid(int processors) {
    const int n = std::max(processors, 1);
    int rows = static_cast<int>(std::sqrt(static_cast<float>(n)));
    // Starts at the floor of the square root and steps down to a divisor: 12 gives 3 rows of 4,
    // while 7 falls to 1 and gives a single row of 7.
    while (rows > 1 && n % rows != 0)
        --rows;
    rows = std::max(rows, 1);
    return {rows, n / rows};
}

QString FormatUptime(std::optional<double> seconds) {
    // The negated test also rejects NaN, and the upper limit keeps the cast to long long in range.
    if (!seconds || !(*seconds >= 0) || *seconds > 1e15)
        return QString();
    const auto whole = static_cast<long long>(*seconds);
    // Days, then hours, minutes and seconds: 93784 seconds gives "1:02:03:04".
    return QString::asprintf("%lld:%02lld:%02lld:%02lld", whole / 86400, whole / 3600 % 24,
                             whole / 60 % 60, whole % 60);
}

QString FormatClock(std::optional<double> mhz) {
    // A missing clock shows as "0.00 GHz"; 3400 MHz gives "3.40 GHz".
    return QString::asprintf("%0.2f GHz", mhz.value_or(0.0) / 1000.0);
}

QString VirtualizationText(platform::Virtualization state) {
    switch (state) {
        case platform::Virtualization::Enabled:
            return QStringLiteral("Enabled");
        case platform::Virtualization::NotCapable:
            return QStringLiteral("Not capable");
        case platform::Virtualization::VirtualMachine:
            return QStringLiteral("Virtual machine");
        case platform::Virtualization::Unknown:
            break;
    }
    // Unknown, and any value outside the listed ones, gives a single space rather than an empty
    // string.
    return QStringLiteral(" ");
}

QString FormatCpuSummary(double percent) {
    return QString::asprintf("%.2f%%", percent);
}

}  // namespace kestrin

#include "ui/SystemInfo.h"

namespace kestrin {

bool ReadProcessorTopology(SystemInfo& info, const platform::SysPaths& paths) {
    const auto topology = platform::ReadProcessorTopology(paths);
    if (!topology)
        return false;
    info.m_nNumaNodes = topology->numaNodes;
    info.m_nSockets = topology->packages;
    info.m_nCores = topology->cores;
    info.m_nLogicalProcessors = topology->logicalProcessors;
    const CacheTexts caches = FormatCacheTexts(topology->caches);
    info.m_strL1Cache = caches.l1;
    info.m_strL2Cache = caches.l2;
    info.m_strL3Cache = caches.l3;
    return true;
}

}  // namespace kestrin

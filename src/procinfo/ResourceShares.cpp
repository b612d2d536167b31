#include "procinfo/ResourceShares.h"

#include <algorithm>
#include <cmath>

#include "procinfo/ResourceTexts.h"
#include "ui/SystemInfo.h"

namespace kestrin {
namespace {

double Finite(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

std::optional<double> Known(std::optional<double> figure) {
    if (!figure || !std::isfinite(*figure) || *figure < 0.0)
        return std::nullopt;
    return figure;
}

}  // namespace

MachineTotals MachineTotalsOf(const SystemInfo& info, bool devicesSampled) {
    MachineTotals totals;
    totals.physicalBytes = static_cast<double>(info.m_ullTotalPhys);
    if (devicesSampled) {
        totals.diskBusyPercent = info.m_dDiskPercent;
        totals.diskBytesPerSecond = info.m_dDiskBytesPerSecond;
        totals.linkBitsPerSecond = info.m_dLinkBitsPerSecond;
    }
    return totals;
}

std::optional<double> MemorySharePercent(double kilobytes, const MachineTotals& totals) {
    if (!(Finite(totals.physicalBytes) > 0.0))
        return std::nullopt;
    return std::min(Finite(kilobytes) * 1024.0 / totals.physicalBytes * 100.0, 100.0);
}

std::optional<double> DiskSharePercent(double bytesPerSecond, const MachineTotals& totals) {
    const auto busy = Known(totals.diskBusyPercent);
    const auto moved = Known(totals.diskBytesPerSecond);
    if (!busy || !moved)
        return std::nullopt;
    // Bytes a process wrote may reach the disks only on a later tick: nothing moved
    // on the disks is no share of their time.
    if (*moved == 0.0)
        return 0.0;
    return std::min(*busy, 100.0) * std::min(Finite(bytesPerSecond) / *moved, 1.0);
}

std::optional<double> NetworkSharePercent(double bytesPerSecond, const MachineTotals& totals) {
    const auto capacity = Known(totals.linkBitsPerSecond);
    if (!capacity || *capacity == 0.0)
        return std::nullopt;
    return std::min(Finite(bytesPerSecond) * 8.0 / *capacity * 100.0, 100.0);
}

QString FormatShareCell(std::optional<double> percent) {
    if (!percent)
        return QStringLiteral("-");
    return QString::asprintf("%.1f%%", *percent);
}

QString MemoryCellText(double kilobytes, bool share, const MachineTotals& totals) {
    return share ? FormatShareCell(MemorySharePercent(kilobytes, totals))
                 : FormatMemoryMB(kilobytes);
}

QString DiskCellText(double bytesPerSecond, bool share, const MachineTotals& totals) {
    return share ? FormatShareCell(DiskSharePercent(bytesPerSecond, totals))
                 : FormatDiskRate(bytesPerSecond);
}

QString NetworkCellText(double bytesPerSecond, bool share, const MachineTotals& totals) {
    return share ? FormatShareCell(NetworkSharePercent(bytesPerSecond, totals))
                 : FormatNetworkRate(bytesPerSecond);
}

}  // namespace kestrin

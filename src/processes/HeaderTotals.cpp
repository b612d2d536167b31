#include "processes/HeaderTotals.h"

#include <cmath>

#include "processes/ProcessCellTexts.h"

namespace kestrin {
namespace {

constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

const QString kUnknown = QStringLiteral("-");

double Finite(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

}  // namespace

QString MemoryTotalText(const HeaderFigures& figures, bool share) {
    if (share)
        return FormatPercentTotal(figures.memoryPercent);
    const double bytes = Finite(figures.memoryInUseBytes);
    return bytes >= kGB ? QString::asprintf("%.1f GB", bytes / kGB)
                        : QString::asprintf("%.0f MB", bytes / kMB);
}

QString DiskTotalText(const HeaderFigures& figures, bool share) {
    const std::optional<double> figure = share ? figures.diskPercent : figures.diskBytesPerSecond;
    if (!figure)
        return kUnknown;
    return share ? FormatRoundedTotal(*figure)
                 : QString::asprintf("%.1f MB/s", Finite(*figure) / kMB);
}

QString NetworkTotalText(const HeaderFigures& figures, bool share) {
    const std::optional<double> figure =
        share ? figures.networkPercent : figures.networkBytesPerSecond;
    if (!figure)
        return kUnknown;
    if (share)
        return FormatRoundedTotal(*figure);
    const double bytes = Finite(*figure);
    return bytes >= kMB ? QString::asprintf("%.1f MB/s", bytes / kMB)
                        : QString::asprintf("%.1f KB/s", bytes / kKB);
}

}  // namespace kestrin

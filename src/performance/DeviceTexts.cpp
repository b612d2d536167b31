/*
 * Turns disk and network sizes, rates and facts into display strings. The graph rates go through
 * ThreeFigures, which climbs a list of units. Disk sizes and transfer rates use fixed one-decimal
 * formats. The fact functions build newline-joined labels and values that must match line for
 * line.
 */
#include "performance/DeviceTexts.h"

#include <QStringList>
#include <cmath>
#include <initializer_list>

namespace kestrin {

namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1024.0 * 1024.0;

// Three significant figures in the unit that keeps the number below 1000;
// `step` is the unit's size, the last unit takes whatever is left.
QString ThreeFigures(double value, double step, std::initializer_list<const char*> units) {
    // Negatives and NaN print as 0 in the first unit.
    if (!(value > 0))  // also NaN
        value = 0;
    const char* const* unit = units.begin();
    // Moving up at 999.5 keeps %.0f from printing "1000": 999.7 bps becomes 0.9997 Kbps, printed
    // "1.00 Kbps". The last unit is never divided further.
    while (value >= 999.5 && unit + 1 != units.end()) {
        value /= step;
        ++unit;
    }
    // The first unit is always whole: "800 bps", never "800.0 bps".
    if (unit == units.begin())  // whole bits and bytes
        return QString::asprintf("%.0f %s", value, *unit);
    // The limits 9.995 and 99.95 avoid "10.00" and "100.0": 9.997 prints as "10.0".
    if (value < 9.995)
        return QString::asprintf("%.2f %s", value, *unit);
    if (value < 99.95)
        return QString::asprintf("%.1f %s", value, *unit);
    // The cap keeps an enormous value from printing hundreds of digits.
    return QString::asprintf("%.0f %s", std::fmin(value, 1e18), *unit);
}

}  // namespace

QString FormatDiskSize(std::uint64_t bytes) {
    // 1536 MB prints "1.5 GB"; exactly 1024 MB stays "1024.0 MB" because the test is strictly
    // above.
    const double mb = static_cast<double>(bytes) / kMega;
    return mb > 1024.0 ? QString::asprintf("%0.1f GB", mb / 1024.0)
                       : QString::asprintf("%0.1f MB", mb);
}

QString FormatDiskTransferRate(double bytesPerSecond) {
    // A negative rate prints as 0.0 KB/s.
    const double kb = std::fmax(0.0, bytesPerSecond) / kKilo;
    if (kb > 1024.0 * 1024.0)  // a fast solid-state disk: "5.6 GB/s", not "5722.0 MB/s"
        return QString::asprintf("%0.1f GB/s", std::fmin(kb / 1024.0 / 1024.0, 1e12));
    return kb > 1024.0 ? QString::asprintf("%0.1f MB/s", kb / 1024.0)
                       : QString::asprintf("%0.1f KB/s", kb);
}

QString FormatResponseTime(double milliseconds) {
    return QString::asprintf("%0.1f ms", std::fmax(0.0, milliseconds));
}

QString FormatNetworkSummary(double sentBytesPerSecond, double receivedBytesPerSecond) {
    return QStringLiteral("S: ") + FormatBitRate(sentBytesPerSecond) + QStringLiteral(" R: ") +
           FormatBitRate(receivedBytesPerSecond);
}

// Link speeds are counted in powers of ten, so are the rates beside them.
QString FormatBitRate(double bytesPerSecond) {
    // Example: 110,000 bytes/s is 880,000 bits/s, so one step gives "880 Kbps".
    return ThreeFigures(bytesPerSecond * 8.0, 1000.0, {"bps", "Kbps", "Mbps", "Gbps", "Tbps"});
}

QString FormatByteRate(double bytesPerSecond) {
    return ThreeFigures(bytesPerSecond, 1024.0, {"B/s", "KB/s", "MB/s", "GB/s", "TB/s"});
}

QString DiskFactLabels() {
    return QStringLiteral("Capacity:\nFormatted:\nSystem disk:\nPage file:\nType:");
}

QString DiskFactValues(const platform::PhysicalDisk& disk) {
    const auto yesNo = [](bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); };
    // Any media other than Hdd or Removable shows as SSD.
    QString type = QStringLiteral("SSD");
    if (disk.media == platform::DiskMedia::Hdd)
        type = QStringLiteral("HDD");
    else if (disk.media == platform::DiskMedia::Removable)
        type = QStringLiteral("Removable");
    // Five lines in the order of DiskFactLabels; the two strings are drawn side by side.
    return FormatDiskSize(disk.capacityBytes) + QLatin1Char('\n') +
           FormatDiskSize(disk.formattedBytes) + QLatin1Char('\n') + yesNo(disk.systemDisk) +
           QLatin1Char('\n') + yesNo(disk.pageFile) + QLatin1Char('\n') + type;
}

QString MountPointList(const platform::PhysicalDisk& disk) {
    QStringList points;
    for (const std::string& point : disk.mountPoints)
        points << QString::fromStdString(point);
    return points.join(QLatin1Char(' '));
}

QString NetworkFactLabels(bool wireless) {
    QString labels =
        QStringLiteral("Adapter name:\nConnection type:\nIPv4 address:\nIPv6 address:");
    if (wireless)
        labels += QStringLiteral("\nSSID:\nSignal strength:");
    return labels;
}

// Empty lines are dropped when a box draws a multi-line cell, so a missing
// value is a blank, keeping every value beside its label.
QString NetworkFactValues(const QString& interfaceName, bool wireless, const QString& ipv4,
                          const QString& ipv6, const QString& ssid, std::optional<int> signalDbm) {
    const auto line = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral(" ") : text;
    };
    QString values = line(interfaceName) + QLatin1Char('\n') +
                     (wireless ? QStringLiteral("Wi-Fi") : QStringLiteral("Ethernet")) +
                     QLatin1Char('\n') + line(ipv4) + QLatin1Char('\n') + line(ipv6);
    // The two wireless lines pair with NetworkFactLabels(true); both calls need the same flag, or
    // values slip against labels.
    if (wireless) {
        values += QLatin1Char('\n') + line(ssid) + QLatin1Char('\n') +
                  line(signalDbm ? QString::asprintf("%d dBm", *signalDbm) : QString());
    }
    return values;
}

}  // namespace kestrin

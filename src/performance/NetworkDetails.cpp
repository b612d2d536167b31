/*
 * Builds the rows of the network details table. Each row's cells follow the order of
 * NetworkDetailTitles, with a dash where a value is unknown or empty.
 */
#include "performance/NetworkDetails.h"

#include "performance/DeviceTexts.h"

namespace kestrin {
namespace {

QString LinkSpeedText(std::uint64_t bitsPerSecond) {
    // Only whole gigabits print as Gbps: 2,500,000,000 prints "2500 Mbps", and anything under 1
    // Mbps prints "0 Mbps".
    if (bitsPerSecond >= 1000000000ull && bitsPerSecond % 1000000000ull == 0)
        return QStringLiteral("%1 Gbps").arg(bitsPerSecond / 1000000000ull);
    return QStringLiteral("%1 Mbps").arg(bitsPerSecond / 1000000ull);
}

}  // namespace

QStringList NetworkDetailTitles() {
    return {QStringLiteral("Adapter name"),        QStringLiteral("Description"),
            QStringLiteral("Network utilization"), QStringLiteral("Link speed"),
            QStringLiteral("Bytes sent"),          QStringLiteral("Bytes received"),
            QStringLiteral("Bytes total"),         QStringLiteral("IPv4 address"),
            QStringLiteral("IPv6 address")};
}

QStringList NetworkDetailCells(const NetworkDetail& detail) {
    const double total = detail.sentBytesPerSecond + detail.receivedBytesPerSecond;
    // Link speeds are in bits; a link of unknown speed has no share to show.
    QString utilization = QStringLiteral("-");
    QString speed = QStringLiteral("-");
    if (detail.linkBitsPerSecond && *detail.linkBitsPerSecond > 0) {
        // Example: 6.25 MB/s in all on a 100 Mbps link gives 6.25e6 * 8 / 1e8 * 100 = 50.00%,
        // capped at 100.
        const double share = total * 8.0 / static_cast<double>(*detail.linkBitsPerSecond) * 100.0;
        utilization = QString::asprintf("%.2f%%", std::min(share, 100.0));
        speed = LinkSpeedText(*detail.linkBitsPerSecond);
    }
    const auto orDash = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    // Nine cells in title order; the name is shown as it is, even when empty.
    return {detail.name,
            orDash(detail.description),
            utilization,
            speed,
            FormatByteRate(detail.sentBytesPerSecond),
            FormatByteRate(detail.receivedBytesPerSecond),
            FormatByteRate(total),
            orDash(detail.ipv4),
            orDash(detail.ipv6)};
}

}  // namespace kestrin

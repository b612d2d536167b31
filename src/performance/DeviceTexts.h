#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/PhysicalDisks.h"

namespace kestrin {

// "%0.1f MB", or "%0.1f GB" when the MB figure is above 1024.
QString FormatDiskSize(std::uint64_t bytes);
// "%0.1f KB/s", or "%0.1f MB/s" when the KB/s figure is above 1024.
QString FormatDiskTransferRate(double bytesPerSecond);
// "%0.1f ms" per completed I/O.
QString FormatResponseTime(double milliseconds);
// "S: %d Kbps R: %d Kbps": whole KB per second, times 8.
QString FormatNetworkSummary(double sentBytesPerSecond, double receivedBytesPerSecond);
// "%d Kbps": bytes / 1024 x 8, truncated.
QString FormatKbps(double bytesPerSecond);

// The disk page's facts: capacity, formatted size, system disk, page file, type.
QString DiskFactLabels();
QString DiskFactValues(const platform::PhysicalDisk& disk);
// "Disk 0 (/ /home)" is the title plus this: the mount points, blank-separated.
QString MountPointList(const platform::PhysicalDisk& disk);

// The network page's facts, Wi-Fi adding the network name and signal.
QString NetworkFactLabels(bool wireless);
QString NetworkFactValues(const QString& interfaceName, bool wireless, const QString& ipv4,
                          const QString& ipv6, const QString& ssid, std::optional<int> signalDbm);

}  // namespace kestrin

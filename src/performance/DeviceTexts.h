#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/PhysicalDisks.h"

namespace kestrin {

// "%0.1f MB", or "%0.1f GB" when the MB figure is above 1024.
QString FormatDiskSize(std::uint64_t bytes);
// "%0.1f KB/s", "%0.1f MB/s" when the KB/s figure is above 1024, "%0.1f GB/s" when
// the MB/s figure is.
QString FormatDiskTransferRate(double bytesPerSecond);
// "%0.1f ms" per completed I/O.
QString FormatResponseTime(double milliseconds);
// "S: 1.23 Mbps R: 880 Kbps": both rates as FormatBitRate writes them.
QString FormatNetworkSummary(double sentBytesPerSecond, double receivedBytesPerSecond);
// A rate in bits: "0 bps", "800 bps", "1.23 Kbps", "45.6 Mbps", "8.80 Gbps" (steps of
// 1000, three significant figures).
QString FormatBitRate(double bytesPerSecond);
// A rate in bytes: "0 B/s", "512 B/s", "1.50 KB/s", "61.0 MB/s" (steps of 1024).
QString FormatByteRate(double bytesPerSecond);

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

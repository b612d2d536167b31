#pragma once

#include <QString>

namespace kestrin {

// The texts of the resource cells that the grouped lists share.
QString FormatCpuCell(double percent);             // "1.25%"
QString FormatMemoryMB(double kilobytes);          // "120.6 MB"
QString FormatDiskRate(double bytesPerSecond);     // "2.00 MB/s"
QString FormatNetworkRate(double bytesPerSecond);  // "7.00 KB/s"

}  // namespace kestrin

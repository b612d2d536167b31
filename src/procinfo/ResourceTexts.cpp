#include "procinfo/ResourceTexts.h"

#include <cmath>

namespace kestrin {
namespace {

double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

QString FormatCpuCell(double percent) {
    return QString::asprintf("%0.2f%%", Finite(percent));
}

QString FormatMemoryMB(double kilobytes) {
    return QString::asprintf("%.1f MB", Finite(kilobytes) / 1024.0);
}

QString FormatDiskRate(double bytesPerSecond) {
    return QString::asprintf("%.2f MB/s", Finite(bytesPerSecond) / 1048576.0);
}

QString FormatNetworkRate(double bytesPerSecond) {
    return QString::asprintf("%0.2f KB/s", Finite(bytesPerSecond) / 1024.0);
}

}  // namespace kestrin

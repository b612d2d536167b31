/*
 * Turns raw disk and network counters into per-second figures between two ticks. DiskMonitor
 * refreshes one shared reader per Collect, keeps one timestamp for all disks and keeps the last
 * counter sample of each disk. NetworkMonitor reads each adapter's counters on its own and keeps a
 * timestamp per adapter. SetDisks and SetAdapters carry over the sample of every name that stays,
 * so the next Collect can give a rate at once, while a new name shows readable zeros on its first
 * Collect. The totals and shares only read the figures the last Collect left.
 */
#include "performance/DeviceMonitors.h"

#include <algorithm>

namespace kestrin {

namespace {

// Bytes per second of a counter's growth; 0 when it went back or jumped.
double Rate(std::uint64_t before, std::uint64_t after, double bytesPerUnit, double seconds) {
    // A counter that went back, after a reset or a wrap, gives 0 rather than the huge unsigned
    // difference.
    if (after < before)
        return 0.0;
    // Example: 2048 sectors more over 0.5 s at 512 bytes each gives 2048 * 512 / 0.5 = 2,097,152
    // bytes per second; callers reach this only with positive seconds.
    const double rate = static_cast<double>(after - before) * bytesPerUnit / seconds;
    // A rate of a tebibyte a second or more is taken as a jump and reported as 0.
    return rate < kImplausibleBytesPerSecond ? rate : 0.0;
}

}  // namespace

DiskFigures DiskFiguresBetween(const platform::DiskCounters& before,
                               const platform::DiskCounters& after, double elapsedMs) {
    DiskFigures figures;
    figures.readable = true;
    // The negated test also catches NaN; such an interval yields readable figures that are all
    // zero.
    if (!(elapsedMs > 0))
        return figures;
    // Any one counter going back spoils the whole sample, and this check is what keeps the
    // subtractions below from underflowing.
    const bool wentBack = after.sectorsRead < before.sectorsRead ||
                          after.sectorsWritten < before.sectorsWritten ||
                          after.completedIos < before.completedIos ||
                          after.ioWaitMs < before.ioWaitMs || after.busyMs < before.busyMs;
    if (wentBack)
        return figures;
    const double seconds = elapsedMs / 1000.0;
    figures.readBytesPerSecond = Rate(before.sectorsRead, after.sectorsRead, 512.0, seconds);
    figures.writeBytesPerSecond = Rate(before.sectorsWritten, after.sectorsWritten, 512.0, seconds);
    // 250 ms busy over a 1000 ms interval gives 25%; the clamp covers a busy time sampled slightly
    // apart from the clock.
    figures.busyPercent =
        std::min(100.0, static_cast<double>(after.busyMs - before.busyMs) * 100.0 / elapsedMs);
    // Without completed I/O the response time stays 0 instead of dividing by zero.
    const std::uint64_t ios = after.completedIos - before.completedIos;
    if (ios > 0) {
        // Example: 120 ms of waiting over 40 I/Os gives 3 ms each; the cap below is one hour in
        // milliseconds.
        const double wait = static_cast<double>(after.ioWaitMs - before.ioWaitMs);
        // Waits longer than the interval times a deep queue are a broken counter.
        figures.responseMs = std::min(wait / static_cast<double>(ios), 3'600'000.0);
    }
    return figures;
}

NetworkFigures NetworkFiguresBetween(const platform::AdapterCounters& before,
                                     const platform::AdapterCounters& after, double elapsedMs) {
    NetworkFigures figures;
    figures.readable = true;
    // The link speed comes from the newer sample even when the interval is unusable.
    figures.linkBitsPerSecond = after.linkBitsPerSecond;
    if (!(elapsedMs > 0))
        return figures;
    const double seconds = elapsedMs / 1000.0;
    // Rate checks each direction on its own, so a reset of one counter zeroes only that direction.
    figures.receivedBytesPerSecond = Rate(before.receivedBytes, after.receivedBytes, 1.0, seconds);
    figures.sentBytesPerSecond = Rate(before.sentBytes, after.sentBytes, 1.0, seconds);
    return figures;
}

// ------------------------------------------------------------------- disks

DiskMonitor::DiskMonitor(platform::SysPaths paths) : m_reader(std::move(paths)) {}

// Rebuilds the list in the order of the names; a name found in the old list moves its sample and
// figures over, and any other name starts with none.
void DiskMonitor::SetDisks(const std::vector<std::string>& names) {
    std::vector<Disk> disks;
    disks.reserve(names.size());
    for (const std::string& name : names) {
        const auto kept = std::find_if(m_disks.begin(), m_disks.end(),
                                       [&name](const Disk& disk) { return disk.name == name; });
        disks.push_back(kept != m_disks.end() ? std::move(*kept) : Disk{name, {}, {}});
    }
    m_disks = std::move(disks);
}

void DiskMonitor::Collect(std::uint64_t nowMs) {
    if (m_lastMs && nowMs <= *m_lastMs)
        return;  // no time has passed: keep the figures and the older base
    // A failed refresh makes every disk unreadable on this tick.
    const bool read = m_reader.Refresh();
    // Elapsed time is 0 on the first call, when no disk has an earlier sample anyway.
    const double elapsedMs = m_lastMs ? static_cast<double>(nowMs - *m_lastMs) : 0.0;
    for (Disk& disk : m_disks) {
        const auto now = read ? m_reader.Find(disk.name) : std::nullopt;
        if (!now) {
            disk.figures = DiskFigures{};
            // Dropping the sample means a disk that comes back first shows readable zeros, not a
            // rate across the gap.
            disk.last.reset();
            continue;
        }
        // A disk without an earlier sample shows readable zeros until the next tick.
        disk.figures = disk.last ? DiskFiguresBetween(*disk.last, *now, elapsedMs)
                                 : DiskFigures{true, 0.0, 0.0, 0.0, 0.0};
        disk.last = now;
    }
    // The shared timestamp moves on even when the refresh failed.
    m_lastMs = nowMs;
}

// Example: readable disks at 30% and 70% give 50; with no readable disk the mean is 0.
double DiskMonitor::MeanBusyPercent() const {
    double sum = 0.0;
    int count = 0;
    for (const Disk& disk : m_disks) {
        if (disk.figures.readable) {
            sum += disk.figures.busyPercent;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

// The optional stays empty until a readable disk adds to it, so "nothing readable" differs from
// "all idle".
std::optional<double> DiskMonitor::TotalBytesPerSecond() const {
    std::optional<double> sum;
    for (const Disk& disk : m_disks) {
        if (disk.figures.readable)
            sum = sum.value_or(0.0) + disk.figures.readBytesPerSecond +
                  disk.figures.writeBytesPerSecond;
    }
    return sum;
}

// ---------------------------------------------------------------- adapters

NetworkMonitor::NetworkMonitor(platform::SysPaths paths) : m_paths(std::move(paths)) {}

// Same carry-over as SetDisks: kept adapters keep their sample, timestamp and figures.
void NetworkMonitor::SetAdapters(const std::vector<std::string>& interfaceNames) {
    std::vector<Adapter> adapters;
    adapters.reserve(interfaceNames.size());
    for (const std::string& name : interfaceNames) {
        const auto kept =
            std::find_if(m_adapters.begin(), m_adapters.end(),
                         [&name](const Adapter& adapter) { return adapter.name == name; });
        adapters.push_back(kept != m_adapters.end() ? std::move(*kept) : Adapter{name, {}, 0, {}});
    }
    m_adapters = std::move(adapters);
}

void NetworkMonitor::Collect(std::uint64_t nowMs) {
    // The interface list is read afresh on every call, whatever adapters are followed.
    m_names = platform::ListInterfaceNames(m_paths);
    for (Adapter& adapter : m_adapters) {
        // An adapter already sampled at this time or later keeps its figures; an adapter without a
        // sample is always read.
        if (adapter.last && nowMs <= adapter.lastMs)
            continue;
        const auto now = platform::ReadAdapterCounters(adapter.name, m_paths);
        if (!now) {
            adapter.figures = NetworkFigures{};
            adapter.last.reset();
            continue;
        }
        if (adapter.last) {
            adapter.figures = NetworkFiguresBetween(*adapter.last, *now,
                                                    static_cast<double>(nowMs - adapter.lastMs));
        } else {
            // The first sample gives readable zero rates, but its link speed shows at once.
            adapter.figures = NetworkFigures{true, 0.0, 0.0, now->linkBitsPerSecond};
        }
        adapter.last = now;
        adapter.lastMs = nowMs;
    }
}

// Only adapters with a known speed count. Example: 12.5 MB/s in all over a 1 Gbps link gives
// 12.5e6 * 8 / 1e9 * 100 = 10%.
double NetworkMonitor::LinkSharePercent() const {
    double bits = 0.0;
    double capacity = 0.0;
    for (const Adapter& adapter : m_adapters) {
        const NetworkFigures& f = adapter.figures;
        if (!f.readable || !f.linkBitsPerSecond)
            continue;
        bits += (f.receivedBytesPerSecond + f.sentBytesPerSecond) * 8.0;
        capacity += static_cast<double>(*f.linkBitsPerSecond);
    }
    return capacity > 0 ? std::clamp(bits / capacity * 100.0, 0.0, 100.0) : 0.0;
}

// Speeds of 0 are left out, so an adapter reporting 0 does not turn an empty result into 0.
std::optional<double> NetworkMonitor::LinkBitsPerSecond() const {
    std::optional<double> capacity;
    for (const Adapter& adapter : m_adapters) {
        const NetworkFigures& f = adapter.figures;
        if (f.readable && f.linkBitsPerSecond && *f.linkBitsPerSecond > 0)
            capacity = capacity.value_or(0.0) + static_cast<double>(*f.linkBitsPerSecond);
    }
    return capacity;
}

// Empty when no adapter is readable, as for the disks.
std::optional<double> NetworkMonitor::TotalBytesPerSecond() const {
    std::optional<double> sum;
    for (const Adapter& adapter : m_adapters) {
        const NetworkFigures& f = adapter.figures;
        if (f.readable)
            sum = sum.value_or(0.0) + f.receivedBytesPerSecond + f.sentBytesPerSecond;
    }
    return sum;
}

}  // namespace kestrin

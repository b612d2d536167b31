#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskStats.h"
#include "platform/NetworkLinks.h"
#include "platform/SysPaths.h"

namespace kestrin {

// Rates above this are a counter that jumped (a device reset, a bad value),
// never traffic: no disk or link moves a terabyte a second.
inline constexpr double kImplausibleBytesPerSecond = 1024.0 * 1024.0 * 1024.0 * 1024.0;

struct DiskFigures {
    bool readable = false;  // the counters could be read on this tick
    double busyPercent = 0.0;
    double readBytesPerSecond = 0.0;
    double writeBytesPerSecond = 0.0;
    double responseMs = 0.0;  // per I/O completed in the interval
};

// Figures over one interval. Counters that went back or jumped count as an
// idle interval: the device was reset or the values are not to be trusted.
DiskFigures DiskFiguresBetween(const platform::DiskCounters& before,
                               const platform::DiskCounters& after, double elapsedMs);

struct NetworkFigures {
    bool readable = false;
    double receivedBytesPerSecond = 0.0;
    double sentBytesPerSecond = 0.0;
    std::optional<std::uint64_t> linkBitsPerSecond;
};

NetworkFigures NetworkFiguresBetween(const platform::AdapterCounters& before,
                                     const platform::AdapterCounters& after, double elapsedMs);

// The disks' figures, one read of the kernel's counters per tick for all of them.
class DiskMonitor {
public:
    explicit DiskMonitor(platform::SysPaths paths = {});

    // The disks to follow, in page order; a disk that stays keeps its last sample.
    void SetDisks(const std::vector<std::string>& names);
    // Samples every disk; the figures cover the time since the previous call.
    void Collect(std::uint64_t nowMs);
    const DiskFigures& Figures(std::size_t disk) const { return m_disks[disk].figures; }
    std::size_t Count() const { return m_disks.size(); }
    // Changes when a block device appears or vanishes.
    std::uint64_t DeviceSignature() const { return m_reader.DeviceSignature(); }
    // The busy share of the machine: the mean over the readable disks.
    double MeanBusyPercent() const;
    // What the readable disks read and wrote per second; empty when none is readable.
    std::optional<double> TotalBytesPerSecond() const;

private:
    struct Disk {
        std::string name;
        std::optional<platform::DiskCounters> last;
        DiskFigures figures;
    };
    platform::DiskStatsReader m_reader;
    std::vector<Disk> m_disks;
    std::optional<std::uint64_t> m_lastMs;
};

// The adapters' figures from their byte counters.
class NetworkMonitor {
public:
    explicit NetworkMonitor(platform::SysPaths paths = {});

    void SetAdapters(const std::vector<std::string>& interfaceNames);
    void Collect(std::uint64_t nowMs);
    const NetworkFigures& Figures(std::size_t adapter) const { return m_adapters[adapter].figures; }
    std::size_t Count() const { return m_adapters.size(); }
    // The interfaces present at the last Collect, adapters or not.
    const std::vector<std::string>& InterfaceNames() const { return m_names; }
    // Share of the known link capacity in use, 0 to 100; 0 when none is known.
    double LinkSharePercent() const;
    // The link speed of the adapters that report one; empty when none does.
    std::optional<double> LinkBitsPerSecond() const;
    // What the readable adapters received and sent per second; empty when none is.
    std::optional<double> TotalBytesPerSecond() const;

private:
    struct Adapter {
        std::string name;
        std::optional<platform::AdapterCounters> last;
        std::uint64_t lastMs = 0;
        NetworkFigures figures;
    };
    platform::SysPaths m_paths;
    std::vector<Adapter> m_adapters;
    std::vector<std::string> m_names;
};

}  // namespace kestrin

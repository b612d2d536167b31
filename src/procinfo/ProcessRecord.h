#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ProcessHandle.h"
#include "platform/ProcessSample.h"

namespace kestrin::platform {
struct AppIdentity;
}

namespace kestrin {

enum ProcessType : std::uint8_t { PT_APP = 1, PT_BACKGROUND = 3, PT_WINDOWS = 5 };

// Everything the program knows of one running process. Owned by the process
// table through shared ownership; read and written on the user-interface
// thread only.
struct ProcessRecord {
    QString name;
    QString description;
    std::int32_t instanceIndex = 0;
    std::uint32_t pid = 0;
    QString userName;
    double cpuPercent = 0.0;
    double privateWorkingSetKB = 0.0;
    double workingSet = 0.0;
    double peakWorkingSet = 0.0;
    double pagedPool = 0.0;
    double nonPagedPool = 0.0;
    double pageFaults = 0.0;
    double commitSize = 0.0;
    // The exact private working set is read again when the memory counters move, and at
    // least every few samples otherwise (pages another process stops sharing become
    // private without a counter moving), and when a row comes back into view after a
    // while unsampled. privateAge counts the samples since the last read; kPrivateUnread
    // until the first, and after an estimate.
    static constexpr std::uint8_t kPrivateUnread = 0xFF;
    std::uint8_t privateAge = kPrivateUnread;
    std::uint64_t memoryCounters = 0;    // a hash of the counters of the last sample
    std::uint64_t memorySampleTime = 0;  // of the last sample, monotonic 100-ns units
    // Open handles, counted again only every few refresh ticks (a directory walk);
    // handlesTick is the tick of the last count, 0 before the first.
    std::uint32_t handles = 0;
    std::uint64_t handlesTick = 0;
    // The state of the last sample: stopped by a signal or a tracer; and whether a window
    // of the process has left the window manager's ping unanswered.
    bool suspended = false;
    bool notResponding = false;
    // Further figures of the Details list, kept as numbers beside their texts so that
    // the list sorts by them.
    double cpuTime = 0.0;  // 100-ns units
    double workingSetDelta = 0.0;
    double pageFaultDelta = 0.0;
    std::uint32_t sessionId = 0;
    std::uint32_t threads = 0;
    std::uint32_t userObjects = 0;
    std::uint32_t gdiObjects = 0;
    // Operations read, written and other, then bytes read, written and other.
    std::array<std::uint64_t, 6> io{};
    std::uint8_t basePriority = 0;  // a platform::PriorityClass; the classes are ordered
    // The Details view's refresh tick that last sampled the row (0: never).
    std::uint64_t detailsSampleTick = 0;
    std::uint8_t processType = PT_BACKGROUND;
    std::int32_t iconIndex = 0;
    platform::ProcessHandle hProcess;
    std::uint64_t lastSampleTime = 0;  // 100-ns units of the platform's monotonic clock
    std::uint64_t lastKernelTime = 0;
    std::uint64_t lastUserTime = 0;
    std::uint64_t lastDiskBytes = 0;
    std::uint64_t lastOtherBytes = 0;
    // Rates of the grouped lists, over the time that really passed between samples
    // (monotonic clock, 100-ns units; 0 before the first sample).
    std::uint64_t lastIoTime = 0;
    std::uint64_t lastNetworkTime = 0;
    std::uint64_t lastNetworkBytes = 0;
    double diskRate = 0.0;     // bytes per second
    double networkRate = 0.0;  // bytes per second
    QString imagePath;
    QString commandLine;
    // Counter instance name, kept for platforms whose counters are named.
    QString counterInstance;
    std::uint64_t serial = 0;  // names the record across threads; never reused
    bool filled = false;       // one-time attributes are in
    // The program the one-time attributes were read from; when a sample sees
    // another, they are read again (refillPending until then).
    std::optional<platform::ProcessImageStamp> imageStamp;
    bool refillPending = false;
    // The application unit the process runs in (null outside any), read with the
    // one-time attributes; a process of a foreground one is an app without a window.
    std::shared_ptr<const platform::AppIdentity> appUnit;
    // The program of the unit's desktop entry when the row took its names from it, for
    // the publisher where the image has none.
    QString appProgram;
    // The Processes view's tick that last sampled the figures: a process of an
    // application is read once a tick whether its own row or its application's asks.
    std::uint64_t viewSampleTick = 0;
    // Set while the process leads an app row of several processes: the sums that row
    // shows, which it (and the rows below it) sort by.
    bool leadsApp = false;
    double appCpuPercent = 0.0;
    double appPrivateWorkingSetKB = 0.0;
    double appDiskRate = 0.0;
    double appNetworkRate = 0.0;
};

}  // namespace kestrin

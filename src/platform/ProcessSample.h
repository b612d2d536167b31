#pragma once

#include <cstdint>
#include <optional>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Figures to read, ORed together. Each group costs about one file read, and groups
// that share a file read it once.
inline constexpr unsigned kSampleTimes = 1u << 0;              // CPU times
inline constexpr unsigned kSampleMemory = 1u << 1;             // memory counters
inline constexpr unsigned kSampleThreads = 1u << 2;            // thread count
inline constexpr unsigned kSampleIo = 1u << 3;                 // I/O counters and storage bytes
inline constexpr unsigned kSampleHandles = 1u << 4;            // open handles
inline constexpr unsigned kSamplePrivateWorkingSet = 1u << 5;  // costs the most
inline constexpr unsigned kSampleImage = 1u << 6;  // what it runs (shares the times' read)
// The private working set estimated from the resident anonymous memory, without the
// walk of the memory map; the exact figure wins when both are asked for.
inline constexpr unsigned kSamplePrivateEstimate = 1u << 7;
inline constexpr unsigned kSampleAll = (1u << 8) - 1;

// Times in 100-ns units.
struct ProcessTimes {
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// Bytes, except pageFaults.
struct ProcessMemory {
    std::uint64_t workingSet = 0;
    std::uint64_t peakWorkingSet = 0;
    std::uint64_t privateUsage = 0;
    std::uint64_t pageFaults = 0;
    std::optional<std::uint64_t> pagedPool;  // the platform has no such figure
    std::uint64_t nonPagedPool = 0;
};

struct ProcessIo {
    std::uint64_t readOperations = 0;
    std::uint64_t writeOperations = 0;
    std::uint64_t otherOperations = 0;
    std::uint64_t readBytes = 0;
    std::uint64_t writeBytes = 0;
    std::uint64_t otherBytes = 0;
};

// What a process runs, as far as the cheapest reading tells: it changes when the
// process starts another program in its place (exec). A field of 0 is unknown
// (no right to look, or the process has no memory left while it ends).
struct ProcessImageStamp {
    std::uint64_t nameHash = 0;  // of the system's short name of the process
    std::uint64_t codeStart = 0;
    std::uint64_t codeEnd = 0;
    std::uint64_t argumentsStart = 0;
    bool forkWithoutExec = false;  // a copy of its parent that has started no program yet
};

// True when the process has started another program between the two readings. A
// field unknown in either reading decides nothing.
bool HasStartedProgramSince(const ProcessImageStamp& before, const ProcessImageStamp& now);

// One reading of a process. A requested figure stays empty when it could not be read
// (the process ended, no access); handles are 0 without access.
struct ProcessSample {
    std::optional<ProcessTimes> times;
    std::optional<ProcessMemory> memory;
    std::optional<std::uint32_t> threads;
    std::optional<ProcessIo> io;
    std::optional<std::uint64_t> storageBytes;  // read plus written on storage devices
    std::optional<std::uint64_t> privateWorkingSetBytes;
    std::optional<ProcessImageStamp> imageStamp;  // comes with every read of the times
    // Stopped by a signal or held by a tracer; comes with every read of the times.
    std::optional<bool> suspended;
    std::uint32_t handles = 0;
};

// Reads the requested figures of one process. kIdlePid gives the machine's idle time
// and its processor count as thread count; the system process sums all kernel threads.
ProcessSample ReadProcessSample(std::uint32_t pid, unsigned what, const SysPaths& paths = {});

// A monotonic clock in 100-ns units, the time base for CPU rates.
std::uint64_t MonotonicTime100ns();

}  // namespace kestrin::platform

/*
 * Builds ProcessSample values from the proc tree, reading only the files the what bits ask for.
 * kIdlePid gets a row built from the machine-wide stat totals. A kernel thread whose parent is 0
 * gets the summed times and count of all kernel threads, and other pids get their own stat,
 * status, io, map totals and descriptor count. Each calling thread reuses its own read buffers.
 * The image stamp taken from stat lets HasStartedProgramSince tell whether a pid now runs a
 * different program than at an earlier sample, and MonotonicTime100ns gives a monotonic clock in
 * 100 ns units.
 */
#include <dirent.h>
#include <time.h>

#include <utility>

#include "platform/ProcessQueries.h"
#include "platform/ProcessSample.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcStatus.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

// An assumed kernel stack size per thread, added into nonPagedPool by MemoryOf.
constexpr std::uint64_t kKernelStackBytes = 16 * 1024;
constexpr std::uint64_t kKB = 1024;

// Reused by every sample of a thread, so a refresh allocates nothing once warm.
struct Buffers {
    // The other buffer is shared by /proc/stat, io and smaps_rollup, so each reader must finish
    // parsing before the next read overwrites it.
    std::string stat;
    std::string status;
    std::string other;
};

Buffers& ThreadBuffers() {
    thread_local Buffers buffers;
    return buffers;
}

// Value of a "key: 123" or "Key:   123 kB" line; empty when missing or malformed.
std::optional<std::uint64_t> FindValue(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The key must be followed directly by a colon, so a longer key that merely starts the
        // same way does not match. Example: "VmRSS:   5120 kB" gives 5120, and callers multiply by
        // 1024.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
            line.remove_prefix(key.size() + 1);
            line = text::Trim(line);
            if (line.ends_with(" kB")) {
                line.remove_suffix(3);
            }
            return text::ParseUint(line);
        }
    }
    return std::nullopt;
}

// The idle row: the machine's idle time as kernel time, one thread per processor.
ProcessSample IdleSample(unsigned what, const SysPaths& paths) {
    ProcessSample sample;
    // The idle row has only times and a thread count, so other bits alone give an empty sample.
    if ((what & (kSampleTimes | kSampleThreads)) == 0) {
        return sample;
    }
    std::string& text = ThreadBuffers().other;
    if (!text::ReadFileInto((paths.proc + "/stat").c_str(), text)) {
        return sample;
    }
    std::uint32_t processors = 0;
    for (const auto line : text::SplitLines(text)) {
        const auto fields = text::SplitFields(line);
        if (fields.empty() || !fields[0].starts_with("cpu")) {
            continue;
        }
        // Lines "cpu0", "cpu1" and so on each count one processor. Only the aggregate "cpu" line
        // supplies times. Example: "cpu  100 5 40 9000 20" gives 9000 idle plus 20 iowait, which
        // is 9020 ticks of kernel time and zero user time.
        if (fields[0].size() > 3) {
            ++processors;
            continue;
        }
        const auto idle = fields.size() > 4 ? text::ParseUint(fields[4]) : std::nullopt;
        const auto iowait = fields.size() > 5 ? text::ParseUint(fields[5]) : std::nullopt;
        if (idle && (what & kSampleTimes)) {
            sample.times = ProcessTimes{proc::TicksTo100ns(*idle + iowait.value_or(0)), 0};
        }
    }
    if ((what & kSampleThreads) && processors > 0) {
        sample.threads = processors;
    }
    return sample;
}

// The system row stands for every kernel thread: their times and their number.
void SumKernelThreads(std::uint32_t systemPid, const SysPaths& paths, proc::ProcStat& stat) {
    // The totals are zeroed and then rebuilt from every thread the visit reports, so the result
    // never includes the process's own stat values.
    stat.userTicks = 0;
    stat.systemTicks = 0;
    stat.threads = 0;
    proc::VisitKernelThreads(paths.proc, systemPid,
                             [&stat](std::uint32_t, const proc::ProcStat& thread) {
                                 stat.userTicks += thread.userTicks;
                                 stat.systemTicks += thread.systemTicks;
                                 ++stat.threads;
                             });
}

ProcessMemory MemoryOf(const proc::ProcStat& stat, const proc::ProcStatus& status) {
    ProcessMemory memory;
    memory.workingSet = status.vmRssKB.value_or(0) * kKB;
    memory.peakWorkingSet = status.vmHwmKB.value_or(0) * kKB;
    // All status fields are in kB, and a missing field counts as 0. Private usage is anonymous
    // resident memory plus swap.
    memory.privateUsage = (status.rssAnonKB.value_or(0) + status.vmSwapKB.value_or(0)) * kKB;
    memory.pageFaults = stat.minorFaults + stat.majorFaults;
    // Example: a VmPTE of 40 kB and 4 threads give 40960 + 4 × 16384 = 106496 bytes.
    memory.nonPagedPool = status.vmPteKB.value_or(0) * kKB + stat.threads * kKernelStackBytes;
    return memory;
}

std::optional<ProcessIo> IoOf(std::string_view text) {
    const auto readOps = FindValue(text, "syscr");
    const auto writeOps = FindValue(text, "syscw");
    const auto readBytes = FindValue(text, "rchar");
    const auto writeBytes = FindValue(text, "wchar");
    // The io value is set only when all four counters are present.
    if (!readOps || !writeOps || !readBytes || !writeBytes) {
        return std::nullopt;
    }
    ProcessIo io;
    io.readOperations = *readOps;
    io.writeOperations = *writeOps;
    io.readBytes = *readBytes;
    io.writeBytes = *writeBytes;
    return io;
}

void ReadIo(std::uint32_t pid, const SysPaths& paths, ProcessSample& sample) {
    std::string& text = ThreadBuffers().other;
    if (!proc::ReadPidRecord(paths.proc, pid, "io", text)) {
        return;
    }
    sample.io = IoOf(text);
    // read_bytes and write_bytes count storage traffic, while rchar and wchar count every read and
    // write call. storageBytes is set only when both are found.
    const auto read = FindValue(text, "read_bytes");
    const auto written = FindValue(text, "write_bytes");
    if (read && written) {
        sample.storageBytes = *read + *written;
    }
}

std::uint32_t CountHandles(std::uint32_t pid, const SysPaths& paths) {
    DIR* dir = ::opendir(proc::PidPath(paths.proc, pid, "fd").c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::uint32_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // Descriptor entries are numbers, so skipping names that start with a dot drops only "."
        // and "..". A folder that cannot be opened also counts 0.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

std::optional<proc::ProcStatus> ReadStatus(std::uint32_t pid, const SysPaths& paths) {
    std::string& text = ThreadBuffers().status;
    if (!proc::ReadPidRecord(paths.proc, pid, "status", text)) {
        return std::nullopt;
    }
    return proc::ParseProcStatus(text);
}

// Private pages in memory, from the map totals, which need the right to trace.
std::optional<std::uint64_t> PrivateFromMaps(std::uint32_t pid, const SysPaths& paths) {
    std::string& text = ThreadBuffers().other;
    if (!proc::ReadPidRecord(paths.proc, pid, "smaps_rollup", text)) {
        return std::nullopt;
    }
    const auto clean = FindValue(text, "Private_Clean");
    const auto dirty = FindValue(text, "Private_Dirty");
    if (!clean || !dirty) {
        return std::nullopt;
    }
    // Example: Private_Clean 100 kB and Private_Dirty 50 kB give 153600 bytes.
    return (*clean + *dirty) * kKB;
}

std::uint64_t HashName(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

ProcessImageStamp StampOf(const proc::ProcStat& stat) {
    ProcessImageStamp stamp;
    stamp.nameHash = HashName(stat.comm);
    // Code addresses 0 and 1 are stored as 0, which HasStartedProgramSince treats as unreadable.
    stamp.codeStart = stat.startCode > 1 ? stat.startCode : 0;
    stamp.codeEnd = stat.endCode > 1 ? stat.endCode : 0;
    stamp.argumentsStart = stat.argStart;
    stamp.forkWithoutExec = stat.IsForkWithoutExec();
    return stamp;
}

// The stat of a process; for the system process, the kernel threads' sums.
std::optional<proc::ProcStat> ReadStat(std::uint32_t pid, const SysPaths& paths) {
    auto stat = proc::ReadPidStat(paths.proc, pid, ThreadBuffers().stat);
    // A kernel thread with no parent is taken as the system process, and its times and thread
    // count are replaced by the kernel-thread totals.
    if (stat && stat->ppid == 0 && stat->IsKernelThread()) {
        SumKernelThreads(pid, paths, *stat);
    }
    return stat;
}

}  // namespace

ProcessSample ReadProcessSample(std::uint32_t pid, unsigned what, const SysPaths& paths) {
    if (pid == kIdlePid) {
        return IdleSample(what, paths);
    }
    ProcessSample sample;
    std::optional<proc::ProcStat> stat;
    // stat is read only when some bit needs it, but whenever it was read, the image stamp and the
    // suspended flag are filled in.
    if (what & (kSampleTimes | kSampleMemory | kSampleThreads | kSampleImage)) {
        stat = ReadStat(pid, paths);
    }
    if (stat) {
        sample.imageStamp = StampOf(*stat);
        // 'T' is a stopped process and 't' one stopped by tracing.
        sample.suspended = stat->state == 'T' || stat->state == 't';
    }
    if (stat && (what & kSampleTimes)) {
        sample.times = ProcessTimes{proc::TicksTo100ns(stat->systemTicks),
                                    proc::TicksTo100ns(stat->userTicks)};
    }
    if (stat && (what & kSampleThreads)) {
        sample.threads = stat->threads;
    }
    std::optional<proc::ProcStatus> status;
    bool statusRead = false;
    const auto readStatus = [&]() -> const std::optional<proc::ProcStatus>& {
        // std::exchange returns the old flag, so status is read at most once per sample even when
        // memory and the private estimate both need it.
        if (!std::exchange(statusRead, true)) {
            status = ReadStatus(pid, paths);
        }
        return status;
    };
    if (stat && (what & kSampleMemory) && readStatus()) {
        sample.memory = MemoryOf(*stat, *status);
    }
    if (what & kSamplePrivateWorkingSet) {
        sample.privateWorkingSetBytes = PrivateFromMaps(pid, paths);
    }
    // Without the right to read the map totals, or asked for no more, the anonymous
    // resident memory.
    if ((what & (kSamplePrivateWorkingSet | kSamplePrivateEstimate)) &&
        !sample.privateWorkingSetBytes && readStatus()) {
        // Reached only after status was read successfully. A missing RssAnon gives 0 bytes rather
        // than no value.
        sample.privateWorkingSetBytes = status->rssAnonKB.value_or(0) * kKB;
    }
    if (what & kSampleIo) {
        ReadIo(pid, paths, sample);
    }
    if (what & kSampleHandles) {
        sample.handles = CountHandles(pid, paths);
    }
    return sample;
}

bool HasStartedProgramSince(const ProcessImageStamp& before, const ProcessImageStamp& now) {
    // A zero on either side means the value was unreadable and never counts as a change. Example:
    // codeStart 0 before and 0x400000 now is not treated as moved.
    const auto moved = [](std::uint64_t a, std::uint64_t b) { return a != 0 && b != 0 && a != b; };
    // The name follows the program. Where they can be read, the code range and the
    // arguments catch a program of the same name; the fork flag catches a copy of its
    // parent starting a program of the parent's name.
    return before.nameHash != now.nameHash || (before.forkWithoutExec && !now.forkWithoutExec) ||
           moved(before.codeStart, now.codeStart) || moved(before.codeEnd, now.codeEnd) ||
           moved(before.argumentsStart, now.argumentsStart);
}

std::uint64_t MonotonicTime100ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 2 s and 150 ns give 20000000 + 1 = 20000001, with the sub-100 ns remainder dropped.
    return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 100u;
}

}  // namespace kestrin::platform

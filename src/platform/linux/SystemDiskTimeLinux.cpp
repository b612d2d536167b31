/*
 * Turns the kernel's per-disk I/O time counters into one busy percentage for the machine's
 * physical disks. Open lists those disks and drops any earlier sample. Each Collect reads
 * /proc/diskstats for just those disks. From the second sample on, it averages how much of the
 * elapsed time each disk spent busy. Value returns the last average, which stays 0 until two good
 * samples exist, and a failed read or thrown exception clears the samples so counting starts over.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/PhysicalDisks.h"
#include "platform/SystemDiskTime.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

// Milliseconds each disk has spent doing I/O, by disk name.
using IoTicks = std::unordered_map<std::string, std::uint64_t>;

// Field 13 of a /proc/diskstats line ("major minor name" and ten stats).
constexpr std::size_t kIoTicksField = 12;

// Returns nullopt only when the file cannot be read; a file that names none of the disks gives an
// empty map, not a failure.
std::optional<IoTicks> ReadIoTicks(const std::string& diskstats,
                                   const std::vector<std::string>& disks) {
    const auto contents = text::ReadSmallFile(diskstats, 4 * 1024 * 1024);
    if (!contents) {
        return std::nullopt;
    }
    IoTicks ticks;
    for (const auto line : text::SplitLines(*contents)) {
        const auto fields = text::SplitFields(line);
        // Field 2 is the device name; the size test also guarantees that field 12 exists before it
        // is read.
        if (fields.size() <= kIoTicksField ||
            std::find(disks.begin(), disks.end(), fields[2]) == disks.end()) {
            continue;
        }
        // A counter that does not parse leaves that disk out of this sample, so it is skipped for
        // this interval and the next.
        if (const auto value = text::ParseUint(fields[kIoTicksField])) {
            ticks.insert_or_assign(std::string(fields[2]), *value);
        }
    }
    return ticks;
}

// Mean busy share of the disks present in both samples. A counter that went
// back (the device was replaced) counts as idle for that interval.
double MeanBusyPercent(const IoTicks& before, const IoTicks& after, std::uint64_t elapsedMs) {
    double sum = 0;
    int count = 0;
    for (const auto& [name, now] : after) {
        const auto previous = before.find(name);
        if (previous == before.end()) {
            continue;
        }
        // Example: a disk at 4000 ms before and 4250 ms after, over 1000 ms elapsed, was busy 250
        // ms, which gives 25%; the caller only passes an elapsedMs above zero.
        const std::uint64_t busy = now >= previous->second ? now - previous->second : 0;
        // Capped at 100 so that ticks counted slightly late cannot push one disk past full.
        sum += std::min(100.0, static_cast<double>(busy) * 100.0 / static_cast<double>(elapsedMs));
        ++count;
    }
    // No disk in both samples gives 0 rather than a division by zero.
    return count > 0 ? sum / count : 0.0;
}

// The steady clock never goes back when the wall clock is set, so intervals stay positive unless
// two calls share a millisecond.
std::uint64_t MonotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

// The samples kept between calls; previousMs is empty until one sample has been stored.
struct SystemDiskTime::State {
    SysPaths paths;
    std::vector<std::string> disks;
    IoTicks previousTicks;
    std::optional<std::uint64_t> previousMs;
    double value = 0;

    void Reset() {
        previousTicks.clear();
        previousMs.reset();
        value = 0;
    }
};

SystemDiskTime::SystemDiskTime(SysPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
}

SystemDiskTime::~SystemDiskTime() = default;

// Returns false when there is no physical disk to watch; Collect then yields 0, because no disk
// appears in both samples.
bool SystemDiskTime::Open() {
    m_state->Reset();
    m_state->disks = ListPhysicalDisks(m_state->paths);
    return !m_state->disks.empty();
}

void SystemDiskTime::Collect() {
    Collect(MonotonicMs());
}

// The first call after Open or a reset only stores the baseline; Value changes from the second
// call on.
void SystemDiskTime::Collect(std::uint64_t nowMs) {
    State& s = *m_state;
    try {
        auto ticks = ReadIoTicks(s.paths.proc + "/diskstats", s.disks);
        if (!ticks) {
            s.Reset();
            return;
        }
        if (s.previousMs) {
            if (nowMs <= *s.previousMs) {
                return;  // no time has passed: keep the older sample as the base
            }
            s.value = MeanBusyPercent(s.previousTicks, *ticks, nowMs - *s.previousMs);
        }
        s.previousTicks = std::move(*ticks);
        s.previousMs = nowMs;
    } catch (...) {
        s.Reset();
    }
}

double SystemDiskTime::Value() const {
    return m_state->value;
}

}  // namespace kestrin::platform

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Time one logical processor has spent since boot, in 100-ns units. Kernel
// time includes the idle time.
struct ProcessorTimes {
    std::int64_t idle = 0;
    std::int64_t kernel = 0;
    std::int64_t user = 0;
};

// Reads the times of every logical processor. It keeps its file open and its
// buffer, so a read per refresh tick allocates nothing.
class CpuTimesReader {
public:
    explicit CpuTimesReader(SysPaths paths = {});
    ~CpuTimesReader();
    CpuTimesReader(const CpuTimesReader&) = delete;
    CpuTimesReader& operator=(const CpuTimesReader&) = delete;

    // Writes times[i] for each processor i the system lists; a processor it
    // does not list (offline, or beyond the span) keeps what it had. False
    // when nothing could be read.
    bool Read(std::span<ProcessorTimes> times);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Threads and open handles of the whole system.
struct TaskCounts {
    std::uint32_t threads = 0;
    std::uint32_t handles = 0;
};
std::optional<TaskCounts> ReadTaskCounts(const SysPaths& paths = {});

// Current clock of the first processor in MHz, where the system tells it.
std::optional<double> CurrentClockMHz(const SysPaths& paths = {});

}  // namespace kestrin::platform

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Reports processes that started and ended since the previous poll. New processes
// are found by listing the process directory; exits come from per-process exit
// notifications, so nothing is read per known process per poll. Kernel threads are
// ignored. A PID seen again after its process ended is reported as a new process.
//
// Threads: Open, Seed and Poll belong to one thread at a time (the watcher); Stop
// may be called from any thread at any time.
class ProcessEventSource {
public:
    enum class PollResult { Ok, Stopped, Failed };

    explicit ProcessEventSource(SysPaths paths = {});
    ~ProcessEventSource();
    ProcessEventSource(const ProcessEventSource&) = delete;
    ProcessEventSource& operator=(const ProcessEventSource&) = delete;

    // False when the process list cannot be watched (no process file system); Poll
    // then fails.
    bool Open();
    // After Open: the PIDs the caller already knows (its table); they are not reported
    // as created.
    // One of them that is already gone is reported as exited by the next poll.
    // Without a seed the first poll reports every process as created.
    void Seed(const std::vector<std::uint32_t>& knownPids);
    // Waits up to waitMs (less when stopped), then collects. Both lists are replaced
    // and sorted ascending; handle `exited` before `created`, so a reused PID loses
    // its old entry first. Failed: not open, or the process list became unreadable.
    PollResult Poll(std::vector<std::uint32_t>& created, std::vector<std::uint32_t>& exited,
                    int waitMs);
    // Makes the current and every later Poll return Stopped.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kestrin::platform

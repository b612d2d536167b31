#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ProcessHandle.h"
#include "platform/SysPaths.h"

namespace kestrin::platform {

// Reports processes that started and ended since the previous poll. New processes
// are found by listing the process directory; exits come from the processes'
// descriptors, which the source shares with the handles it hands out and is seeded
// with, so nothing is read per known process per poll and each process costs one
// descriptor at most. Processes the program has no descriptor for are looked up again
// at each poll instead. Kernel threads are ignored. A PID seen again after its process
// ended is reported as a new process.
//
// Threads: Open, Seed and Poll belong to one thread at a time (the watcher); Stop
// may be called from any thread at any time.
class ProcessEventSource {
public:
    enum class PollResult { Ok, Stopped, Failed };

    // A process the caller already knows, with its handle when it has one.
    struct Known {
        std::uint32_t pid = 0;
        ProcessHandle handle;
    };

    explicit ProcessEventSource(SysPaths paths = {});
    ~ProcessEventSource();
    ProcessEventSource(const ProcessEventSource&) = delete;
    ProcessEventSource& operator=(const ProcessEventSource&) = delete;

    // False when the process list cannot be watched (no process file system); Poll
    // then fails.
    bool Open();
    // After Open: the processes the caller already knows (its table); they are not
    // reported as created. A handle given here is followed through its own
    // descriptor. One of them that is already gone is reported as exited by the next
    // poll. Without a seed the first poll reports every process as created.
    void Seed(std::vector<Known> known);
    // Waits up to waitMs (less when stopped), then collects. Both lists are replaced
    // and sorted ascending by PID; `created` holds a handle of each new process, to be
    // kept by the caller. Handle `exited` before `created`, so a reused PID loses its
    // old entry first. Failed: not open, or the process list became unreadable.
    PollResult Poll(std::vector<ProcessHandle>& created, std::vector<std::uint32_t>& exited,
                    int waitMs);
    // Makes the current and every later Poll return Stopped.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kestrin::platform

#pragma once

#include <cstdint>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// A reference to one process that stays bound to it even when its PID is reused.
// Null for kIdlePid and for a process that no longer exists. Movable; closes on
// destruction.
class ProcessHandle {
public:
    ProcessHandle() = default;
    static ProcessHandle Open(std::uint32_t pid, const SysPaths& paths = {});
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    explicit operator bool() const { return IsValid(); }
    std::uint32_t Pid() const { return m_pid; }
    // When the process started, in 100-ns units since boot; with the PID it names
    // the process.
    std::uint64_t StartTime() const { return m_startTime; }

    // True once the process has ended (also for a null handle).
    bool HasExited() const;
    // Ends the process at once. False, silently, when not permitted or already gone.
    bool Terminate();

private:
    int m_fd = -1;
    std::uint32_t m_pid = 0;
    std::uint64_t m_startTime = 0;
};

}  // namespace kestrin::platform

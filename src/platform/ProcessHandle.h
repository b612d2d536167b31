#pragma once

#include <cstdint>
#include <memory>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// A reference to one process that stays bound to it even when its PID is reused: the
// PID with the process's start time, and where the system allows, a descriptor of the
// process. Null for kIdlePid and for a process that no longer exists. Copies made with
// Share() use the one descriptor; the last one closes it.
class ProcessHandle {
public:
    ProcessHandle() = default;
    // When the program has no descriptor to spare, the handle names the process by
    // PID and start time only and looks it up again when asked.
    static ProcessHandle Open(std::uint32_t pid, const SysPaths& paths = {});
    ProcessHandle(ProcessHandle&& other) noexcept = default;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept = default;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    // Another reference to the same process, without another descriptor.
    ProcessHandle Share() const;

    bool IsValid() const { return m_ref != nullptr; }
    explicit operator bool() const { return IsValid(); }
    std::uint32_t Pid() const;
    // When the process started, in 100-ns units since boot; with the PID it names
    // the process.
    std::uint64_t StartTime() const;
    // False when the handle names the process without a descriptor.
    bool HasDescriptor() const;

    // True once the process has ended (also for a null handle).
    bool HasExited() const;
    // Ends the process at once. False, silently, when not permitted or already gone.
    bool Terminate();

private:
    friend class ProcessHandleNative;
    struct Reference;
    std::shared_ptr<const Reference> m_ref;
};

}  // namespace kestrin::platform

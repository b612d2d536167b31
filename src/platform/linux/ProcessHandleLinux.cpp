#include <unistd.h>

#include <utility>

#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcFiles.h"

namespace kestrin::platform {

ProcessHandle ProcessHandle::Open(std::uint32_t pid, const SysPaths& paths) {
    ProcessHandle handle;
    if (pid == kIdlePid) {
        return handle;
    }
    const int fd = pidfd::Open(pid);
    if (fd < 0) {
        return handle;
    }
    // A process still alive after the read owned its PID throughout, so the start time
    // read is its own; one that ended meanwhile counts as gone.
    std::string buffer;
    const auto stat = proc::ReadPidStat(paths.proc, pid, buffer);
    if (!stat || pidfd::HasExited(fd)) {
        ::close(fd);
        return handle;
    }
    handle.m_fd = fd;
    handle.m_pid = pid;
    handle.m_startTime = proc::TicksTo100ns(stat->startTicks);
    return handle;
}

ProcessHandle::~ProcessHandle() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_pid(std::exchange(other.m_pid, 0)),
      m_startTime(std::exchange(other.m_startTime, 0)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_pid = std::exchange(other.m_pid, 0);
        m_startTime = std::exchange(other.m_startTime, 0);
    }
    return *this;
}

bool ProcessHandle::HasExited() const {
    return pidfd::HasExited(m_fd);
}

bool ProcessHandle::Terminate() {
    return pidfd::Kill(m_fd);
}

}  // namespace kestrin::platform

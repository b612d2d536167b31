#include <unistd.h>

#include <string>
#include <utility>

#include "platform/ProcessHandle.h"
#include "platform/ProcessQueries.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcessHandleNative.h"

namespace kestrin::platform {

struct ProcessHandle::Reference {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
    int fd = -1;
    std::string procRoot;  // where a process without a descriptor is looked up

    ~Reference() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // The process as /proc shows it now still started when this one did.
    bool StillListed() const {
        std::string buffer;
        const auto stat = proc::ReadPidStat(procRoot, pid, buffer);
        return stat && !stat->IsDead() && proc::TicksTo100ns(stat->startTicks) == startTime;
    }
};

ProcessHandle ProcessHandleNative::Make(std::uint32_t pid, std::uint64_t startTime, int fd,
                                        const std::string& procRoot) {
    auto ref = std::make_shared<ProcessHandle::Reference>();
    ref->pid = pid;
    ref->startTime = startTime;
    ref->fd = fd;
    ref->procRoot = procRoot;
    ProcessHandle handle;
    handle.m_ref = std::move(ref);
    return handle;
}

int ProcessHandleNative::Descriptor(const ProcessHandle& handle) {
    return handle.m_ref ? handle.m_ref->fd : -1;
}

ProcessHandle ProcessHandle::Open(std::uint32_t pid, const SysPaths& paths) {
    if (pid == kIdlePid) {
        return {};
    }
    const pidfd::Opened opened = pidfd::Open(pid);
    if (opened.gone) {
        return {};
    }
    // A process still alive after the read owned its PID throughout, so the start time
    // read is its own; one that ended meanwhile counts as gone. Without a descriptor,
    // the start time alone names it.
    std::string buffer;
    const auto stat = proc::ReadPidStat(paths.proc, pid, buffer);
    if (!stat || stat->IsDead() || (opened.fd >= 0 && pidfd::HasExited(opened.fd))) {
        if (opened.fd >= 0) {
            ::close(opened.fd);
        }
        return {};
    }
    return ProcessHandleNative::Make(pid, proc::TicksTo100ns(stat->startTicks), opened.fd,
                                     paths.proc);
}

ProcessHandle::~ProcessHandle() = default;

ProcessHandle ProcessHandle::Share() const {
    ProcessHandle copy;
    copy.m_ref = m_ref;
    return copy;
}

std::uint32_t ProcessHandle::Pid() const {
    return m_ref ? m_ref->pid : 0;
}

std::uint64_t ProcessHandle::StartTime() const {
    return m_ref ? m_ref->startTime : 0;
}

bool ProcessHandle::HasDescriptor() const {
    return m_ref && m_ref->fd >= 0;
}

bool ProcessHandle::HasExited() const {
    if (!m_ref) {
        return true;
    }
    return m_ref->fd >= 0 ? pidfd::HasExited(m_ref->fd) : !m_ref->StillListed();
}

bool ProcessHandle::Terminate() {
    if (!m_ref) {
        return false;
    }
    if (m_ref->fd >= 0) {
        return pidfd::Kill(m_ref->fd);
    }
    // A descriptor for the moment of the kill; the start time read after opening it
    // proves it is bound to this process and not to a later owner of the PID.
    const pidfd::Opened opened = pidfd::OpenBriefly(m_ref->pid);
    if (opened.fd < 0) {
        return false;
    }
    const bool killed = m_ref->StillListed() && pidfd::Kill(opened.fd);
    ::close(opened.fd);
    return killed;
}

}  // namespace kestrin::platform

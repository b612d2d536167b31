/*
 * Carries out process control on Linux: signals, priority class, CPU affinity, and a privileged
 * helper path through pkexec. Each request made by PID goes through PidGuard, which ties the PID
 * to a descriptor and checks the start time, so the request is refused when the PID no longer
 * names that process. ForEachThread applies per-thread calls over the task directory, and
 * FromErrno maps errno to ControlError. AdministratorCommand builds the helper's arguments as
 * verb, pid, start time and value, and RunAdministratorRequest parses those four back, rechecks
 * the start time and repeats the request.
 */
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/ProcessControl.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcessHandleNative.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

ControlResult Error(ControlError error) {
    return {error, {}};
}

// Keeps a process's PID bound to it for the length of a request made by PID: a
// descriptor is open (the handle's, or one of our own), the start time read after
// opening it matched, and the process is checked to be still running afterwards. A
// process running at the end held its PID throughout, so the request reached it.
class PidGuard {
public:
    // A null handle leaves m_same false. Otherwise the handle's descriptor is used, or one opened
    // briefly; a process that is gone stops here. When no descriptor can be spared, m_fd stays -1
    // and only the start time is checked.
    PidGuard(const ProcessHandle& process, const SysPaths& paths) : m_pid(process.Pid()) {
        if (!process)
            return;
        m_fd = ProcessHandleNative::Descriptor(process);
        if (m_fd < 0) {
            const pidfd::Opened opened = pidfd::OpenBriefly(m_pid);
            if (opened.fd < 0 && opened.gone)
                return;
            m_fd = m_ownFd = opened.fd;  // may stay -1 on a kernel without descriptors
        }
        std::string buffer;
        // The stat is read after the descriptor is open, so a matching start time refers to the
        // process that descriptor pins.
        const auto stat = proc::ReadPidStat(paths.proc, m_pid, buffer);
        // A dead process never counts as the same. StartTime must be in 100-ns units to compare
        // equal to the converted ticks.
        m_same = stat && !stat->IsDead() &&
                 proc::TicksTo100ns(stat->startTicks) == process.StartTime() && StillRunning();
    }
    // Only a descriptor opened here is closed; the handle's stays with the handle.
    ~PidGuard() {
        if (m_ownFd >= 0)
            ::close(m_ownFd);
    }
    // A copy would close the same own descriptor twice.
    PidGuard(const PidGuard&) = delete;
    PidGuard& operator=(const PidGuard&) = delete;

    // The PID names the process now.
    bool Same() const { return m_same; }
    // Without a descriptor there is no way to tell, so the process is taken as running.
    bool StillRunning() const { return m_fd < 0 || !pidfd::HasExited(m_fd); }
    int Descriptor() const { return m_fd; }
    std::uint32_t Pid() const { return m_pid; }

private:
    std::uint32_t m_pid = 0;
    int m_fd = -1;
    int m_ownFd = -1;
    bool m_same = false;
};

ControlResult FromErrno(int error, std::uint32_t pid, const SysPaths& paths) {
    switch (error) {
        case ESRCH:
            return Error(ControlError::NoSuchProcess);
        case EPERM:
        case EACCES:
            // Permission errors carry the process owner's user name from ProcessUserName.
            return {ControlError::PermissionDenied, ProcessUserName(pid, paths)};
        case EINVAL:
            return Error(ControlError::InvalidValue);
        default:
            return Error(ControlError::Failed);
    }
}

// The threads of the process, or empty when its task list cannot be read.
std::vector<std::uint32_t> Threads(std::uint32_t pid, const SysPaths& paths) {
    std::vector<std::uint32_t> tids;
    // The task directory holds one entry per thread ID.
    const std::string dir = proc::PidPath(paths.proc, pid, "task");
    DIR* handle = ::opendir(dir.c_str());
    if (!handle)
        return tids;
    while (const dirent* entry = ::readdir(handle)) {
        std::uint32_t tid = 0;
        const std::string_view name(entry->d_name);
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), tid);
        // Names that are not wholly numeric, such as ".", and tid 0 are skipped.
        if (ec == std::errc() && end == name.data() + name.size() && tid != 0)
            tids.push_back(tid);
    }
    ::closedir(handle);
    return tids;
}

// Applies `apply` (0 or -1 with errno, as a system call) to every thread. A thread that
// ends meanwhile is skipped; the first other failure stops the walk.
template <typename Apply>
ControlResult ForEachThread(const ProcessHandle& process, const SysPaths& paths, Apply apply) {
    // The guard lives for the whole walk, keeping its descriptor open throughout.
    const PidGuard guard(process, paths);
    if (!guard.Same())
        return Error(ControlError::NoSuchProcess);
    int done = 0;
    for (const std::uint32_t tid : Threads(guard.Pid(), paths)) {
        if (apply(static_cast<pid_t>(tid)) == 0) {
            ++done;
        } else if (errno != ESRCH) {
            // errno is saved before StillRunning, whose poll call may overwrite it.
            const int error = errno;
            // If the whole process has exited, the failure is reported as gone rather than as the
            // thread's error.
            if (!guard.StillRunning())
                return Error(ControlError::NoSuchProcess);
            return FromErrno(error, guard.Pid(), paths);
        }
    }
    // No thread succeeded (empty list or all ended), or the process exited during the walk.
    if (done == 0 || !guard.StillRunning())
        return Error(ControlError::NoSuchProcess);
    return {};
}

// Normal, Realtime and Unknown all give kNiceNormal; SetThreadPriority handles Realtime before
// calling this.
int NiceOf(PriorityClass priority) {
    switch (priority) {
        case PriorityClass::High:
            return kNiceHigh;
        case PriorityClass::AboveNormal:
            return kNiceAboveNormal;
        case PriorityClass::BelowNormal:
            return kNiceBelowNormal;
        case PriorityClass::Low:
            return kNiceLow;
        default:
            return kNiceNormal;
    }
}

// The bit number of CAP_SYS_NICE in the capability masks.
constexpr int kCapSysNice = 23;

// Whether this process's effective capabilities hold `capability`.
bool HoldsCapability(const SysPaths& paths, int capability) {
    const auto status = text::ReadSmallFile(paths.proc + "/self/status");
    if (!status)
        return false;
    // The leading newline makes the key match only at the start of a line.
    const std::size_t at = status->find("\nCapEff:");
    if (at == std::string::npos)
        return false;
    std::string_view hex(*status);
    // Skips the 8-character "\nCapEff:" and one character after it, then any further blanks.
    hex.remove_prefix(at + 9);
    while (!hex.empty() && (hex.front() == '\t' || hex.front() == ' '))
        hex.remove_prefix(1);
    std::uint64_t mask = 0;
    // The mask is hexadecimal; the text after the digits, such as the newline, is ignored. The
    // result tests bit `capability`.
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16);
    return ec == std::errc() && ((mask >> capability) & 1U);
}

std::optional<rlim_t> SoftLimit(const ProcessHandle& process, __rlimit_resource resource) {
    rlimit limit{};
    // A null new limit makes prlimit only read. Failing to read, for example for lack of
    // permission, gives empty.
    if (!process || ::prlimit(static_cast<pid_t>(process.Pid()), resource, nullptr, &limit) != 0)
        return std::nullopt;
    return limit.rlim_cur;
}

int SetThreadPriority(pid_t tid, PriorityClass priority) {
    // Realtime means SCHED_RR at its lowest priority; niceness is left as it is.
    if (priority == PriorityClass::Realtime) {
        sched_param param{};
        param.sched_priority = ::sched_get_priority_min(SCHED_RR);
        return ::sched_setscheduler(tid, SCHED_RR, &param);
    }
    const int nice = NiceOf(priority);
    const int policy = ::sched_getscheduler(tid);
    if (policy < 0)
        return -1;
    // A thread on any other policy is moved back to SCHED_OTHER first, so choosing a normal class
    // also leaves realtime.
    if (policy != SCHED_OTHER) {
        const sched_param param{};
        if (::sched_setscheduler(tid, SCHED_OTHER, &param) != 0)
            return -1;
    }
    // On Linux, PRIO_PROCESS with a thread ID sets that one thread's niceness.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// "0-3,5" -> 0 1 2 3 5; empty for anything malformed.
std::vector<unsigned> ParseCpuList(std::string_view text) {
    std::vector<unsigned> cpus;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        unsigned first = 0;
        unsigned last = 0;
        const char* end = part.data() + part.size();
        std::from_chars_result read = std::from_chars(part.data(), end, first);
        last = first;
        // "a-b" is a range; a single number is a range of one.
        if (read.ec == std::errc() && read.ptr != end && *read.ptr == '-')
            read = std::from_chars(read.ptr + 1, end, last);
        // Any malformed part empties the whole result, for example "5-3" or "1-x". Ranges wider
        // than 65536 CPUs are refused so the list cannot grow without bound.
        if (read.ec != std::errc() || read.ptr != end || last < first || last - first > 65535)
            return {};
        for (unsigned cpu = first; cpu <= last; ++cpu)
            cpus.push_back(cpu);
        // A trailing comma leaves empty text and the loop ends, so "0," gives just 0.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return cpus;
}

// These words are the helper's argument vocabulary; PriorityFromWord maps them back.
const char* PriorityWord(PriorityClass priority) {
    switch (priority) {
        case PriorityClass::Realtime:
            return "realtime";
        case PriorityClass::High:
            return "high";
        case PriorityClass::AboveNormal:
            return "abovenormal";
        case PriorityClass::Normal:
            return "normal";
        case PriorityClass::BelowNormal:
            return "belownormal";
        case PriorityClass::Low:
            return "low";
        default:
            return "unknown";
    }
}

std::optional<PriorityClass> PriorityFromWord(std::string_view word) {
    // Unknown is not listed, so "unknown" never maps back to a class.
    for (PriorityClass priority :
         {PriorityClass::Realtime, PriorityClass::High, PriorityClass::AboveNormal,
          PriorityClass::Normal, PriorityClass::BelowNormal, PriorityClass::Low}) {
        if (word == PriorityWord(priority))
            return priority;
    }
    return std::nullopt;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text is rejected, as is any trailing character.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to the usual system directories.
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        // Empty and relative entries are skipped, so the current directory is never searched.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + program;
            // The first executable match wins.
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace

namespace {

// Signal 0 sends nothing but is checked like any other.
ControlResult Send(const ProcessHandle& process, int number, const SysPaths& paths) {
    const PidGuard guard(process, paths);
    if (!guard.Same())
        return Error(ControlError::NoSuchProcess);
    long sent = 0;
    if (guard.Descriptor() >= 0) {
        // Bound to the process itself: a later owner of the PID cannot be hit.
        sent = ::syscall(SYS_pidfd_send_signal, guard.Descriptor(), number, nullptr, 0u);
    } else {
        // Without a descriptor the signal goes by PID, and only the guard's start-time check
        // stands behind it.
        sent = ::kill(static_cast<pid_t>(guard.Pid()), number);
    }
    // errno is read straight after the call, before anything can change it.
    return sent == 0 ? ControlResult{} : FromErrno(errno, guard.Pid(), paths);
}

}  // namespace

ControlResult SignalProcess(const ProcessHandle& process, EndSignal signal, const SysPaths& paths) {
    // Any signal other than Kill sends SIGTERM.
    return Send(process, signal == EndSignal::Kill ? SIGKILL : SIGTERM, paths);
}

ControlResult MayEnd(const ProcessHandle& process, const SysPaths& paths) {
    // Signal 0 checks existence and permission, so success means a real signal would be allowed.
    return Send(process, 0, paths);
}

ControlResult SetPriorityClass(const ProcessHandle& process, PriorityClass priority,
                               const SysPaths& paths) {
    // Unknown is refused before any thread is touched.
    if (priority == PriorityClass::Unknown)
        return Error(ControlError::InvalidValue);
    return ForEachThread(process, paths,
                         [priority](pid_t tid) { return SetThreadPriority(tid, priority); });
}

bool MayRaisePriorityTo(const ProcessHandle& process, PriorityClass priority,
                        const SysPaths& paths) {
    if (HoldsCapability(paths, kCapSysNice))
        return true;
    // The soft limit of the process decides; one that cannot be read allows nothing.
    const auto limit =
        SoftLimit(process, priority == PriorityClass::Realtime ? RLIMIT_RTPRIO : RLIMIT_NICE);
    if (!limit)
        return false;
    if (priority == PriorityClass::Realtime)
        return *limit >= static_cast<rlim_t>(::sched_get_priority_min(SCHED_RR));
    // The kernel grants niceness n when 20 - n is within the limit.
    return static_cast<rlim_t>(20 - NiceOf(priority)) <= *limit;
}

std::vector<unsigned> ProcessAffinity(const ProcessHandle& process, const SysPaths& paths) {
    const PidGuard guard(process, paths);
    if (!guard.Same())
        return {};
    cpu_set_t set;
    CPU_ZERO(&set);
    // A read that raced with the process exiting is discarded by the StillRunning check.
    if (::sched_getaffinity(static_cast<pid_t>(guard.Pid()), sizeof set, &set) != 0 ||
        !guard.StillRunning())
        return {};
    std::vector<unsigned> cpus;
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    }
    return cpus;
}

ControlResult SetProcessAffinity(const ProcessHandle& process, const std::vector<unsigned>& cpus,
                                 const SysPaths& paths) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const unsigned cpu : cpus) {
        // One CPU out of range fails the whole request.
        if (cpu >= CPU_SETSIZE)
            return Error(ControlError::InvalidValue);
        CPU_SET(cpu, &set);
    }
    // Duplicates collapse into one bit; an empty set is refused.
    if (CPU_COUNT(&set) == 0)
        return Error(ControlError::InvalidValue);
    // Set per thread, since sched_setaffinity with a thread ID changes only that thread.
    return ForEachThread(process, paths,
                         [&set](pid_t tid) { return ::sched_setaffinity(tid, sizeof set, &set); });
}

std::vector<unsigned> LogicalProcessors(const SysPaths& paths) {
    std::vector<unsigned> cpus;
    if (const auto online = text::ReadSmallFile(paths.sys + "/devices/system/cpu/online"))
        cpus = ParseCpuList(*online);
    // When the online list is unreadable or malformed, CPUs 0 to n-1 are assumed, with n at least
    // 1.
    if (cpus.empty()) {
        const long count = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long cpu = 0; cpu < count; ++cpu)
            cpus.push_back(static_cast<unsigned>(cpu));
    }
    return cpus;
}

std::optional<std::uint32_t> ParentProcessId(std::uint32_t pid, const SysPaths& paths) {
    std::string buffer;
    const auto stat = proc::ReadPidStat(paths.proc, pid, buffer);
    // A parent of 0 means there is none, so the result is empty.
    if (!stat || stat->ppid == 0)
        return std::nullopt;
    return stat->ppid;
}

bool CanRetryAsAdministrator() {
    return !FindInPath("pkexec").empty();
}

std::vector<std::string> AdministratorCommand(const std::string& helperProgram,
                                              const AdministratorRequest& request) {
    const std::string pkexec = FindInPath("pkexec");
    if (pkexec.empty() || helperProgram.empty())
        return {};
    // The last four values, verb, pid, start time and value, are what RunAdministratorRequest
    // expects, in this order.
    std::vector<std::string> argv = {pkexec, helperProgram, kAdministratorHelperOption};
    std::string value;
    switch (request.kind) {
        case AdministratorRequest::Kind::Signal:
            argv.emplace_back("signal");
            value = request.signal == EndSignal::Kill ? "KILL" : "TERM";
            break;
        case AdministratorRequest::Kind::Priority:
            argv.emplace_back("priority");
            value = PriorityWord(request.priority);
            break;
        case AdministratorRequest::Kind::Affinity:
            argv.emplace_back("affinity");
            // For example, {0, 2, 3} becomes "0,2,3", which ParseCpuList reads back.
            for (const unsigned cpu : request.cpus)
                value += (value.empty() ? "" : ",") + std::to_string(cpu);
            break;
    }
    argv.push_back(std::to_string(request.pid));
    argv.push_back(std::to_string(request.startTime));
    argv.push_back(value);
    return argv;
}

int RunAdministratorRequest(const std::vector<std::string>& arguments, const SysPaths& paths) {
    if (arguments.size() != 4)
        return kAdministratorBadArguments;
    const auto pid = ParseNumber<std::uint32_t>(arguments[1]);
    const auto startTime = ParseNumber<std::uint64_t>(arguments[2]);
    if (!pid || !startTime)
        return kAdministratorBadArguments;
    const std::string& verb = arguments[0];
    const std::string& value = arguments[3];
    std::optional<PriorityClass> priority;
    std::vector<unsigned> cpus;
    // Every argument is checked before the process is opened, so a bad request never reaches it.
    if (verb == "signal") {
        if (value != "TERM" && value != "KILL")
            return kAdministratorBadArguments;
    } else if (verb == "priority") {
        priority = PriorityFromWord(value);
        if (!priority)
            return kAdministratorBadArguments;
    } else if (verb == "affinity") {
        cpus = ParseCpuList(value);
        if (cpus.empty())
            return kAdministratorBadArguments;
    } else {
        return kAdministratorBadArguments;
    }
    const ProcessHandle process = ProcessHandle::Open(*pid, paths);
    // A different start time means another process now holds the PID.
    if (!process || process.StartTime() != *startTime)
        return static_cast<int>(ControlError::NoSuchProcess);
    ControlResult result;
    if (verb == "signal") {
        result =
            SignalProcess(process, value == "KILL" ? EndSignal::Kill : EndSignal::Terminate, paths);
    } else if (priority) {
        result = SetPriorityClass(process, *priority, paths);
    } else {
        result = SetProcessAffinity(process, cpus, paths);
    }
    // The ControlError value becomes the helper's exit status.
    return static_cast<int>(result.error);
}

}  // namespace kestrin::platform

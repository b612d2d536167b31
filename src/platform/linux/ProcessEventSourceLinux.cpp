#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ProcessEventSource.h"
#include "platform/ProcessQueries.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcessHandleNative.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

constexpr int kEventBatch = 256;
// PIDs handed out since the last look that are looked at one by one rather than
// listing the whole process directory.
constexpr std::uint64_t kProbeLimit = 256;

// What the epoll entry of a process carries: its PID and descriptor, so an event
// can be matched to the entry it was made for.
std::uint64_t Tag(std::uint32_t pid, int fd) {
    return static_cast<std::uint64_t>(pid) << 32 | static_cast<std::uint32_t>(fd);
}

}  // namespace

struct ProcessEventSource::State {
    // A process followed until it ends: through its descriptor's epoll entry when it
    // has one, else by looking it up in each listing. Kernel threads are followed
    // too, silently, so that they are not looked at again every poll.
    struct Watched {
        ProcessHandle handle;
        int polledFd = -1;  // the descriptor in the epoll set, -1 when looked up instead
        bool reported = true;
    };

    SysPaths paths;
    int wakeFd = -1;
    int epollFd = -1;
    bool opened = false;
    std::atomic<bool> stopped{false};
    std::unordered_map<std::uint32_t, Watched> watched;
    std::size_t lookedUp = 0;  // entries of `watched` without an epoll entry
    std::vector<std::uint32_t> goneAtSeed;
    std::vector<std::uint32_t> listing;
    std::string statBuffer;
    std::string loadBuffer;
    std::optional<std::uint64_t> lastPidListed;  // the kernel's last PID before the listing

    // The PID the kernel handed out last (the fifth field of loadavg). While it stays
    // the same, no process or thread has started, and the listing can be skipped.
    std::optional<std::uint64_t> LastPid() {
        if (!text::ReadFileInto((paths.proc + "/loadavg").c_str(), loadBuffer, 256)) {
            return std::nullopt;
        }
        const auto fields = text::SplitFields(text::Trim(loadBuffer));
        return fields.size() >= 5 ? text::ParseUint(fields[4]) : std::nullopt;
    }

    ~State() {
        if (epollFd >= 0) {
            ::close(epollFd);
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    void Watch(std::uint32_t pid, ProcessHandle handle, bool reported) {
        Watched entry{std::move(handle), -1, reported};
        const int fd = ProcessHandleNative::Descriptor(entry.handle);
        if (fd >= 0) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = Tag(pid, fd);
            if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0) {
                entry.polledFd = fd;
            }
        }
        if (entry.polledFd < 0) {
            ++lookedUp;
        }
        watched.insert_or_assign(pid, std::move(entry));
    }

    void Forget(std::unordered_map<std::uint32_t, Watched>::iterator found) {
        if (found->second.polledFd >= 0) {
            // The descriptor stays open while a record holds it; it must not fire again.
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, found->second.polledFd, nullptr);
        } else {
            --lookedUp;
        }
        watched.erase(found);
    }

    // A handle of the process now at `pid`; null when there is none (or it is dead).
    // `kernelThread` tells whether it is one.
    ProcessHandle Track(std::uint32_t pid, bool& kernelThread) {
        const pidfd::Opened opened = pidfd::Open(pid);
        if (opened.gone) {
            return {};
        }
        const auto stat = proc::ReadPidStat(paths.proc, pid, statBuffer);
        if (!stat || stat->IsDead() || (opened.fd >= 0 && pidfd::HasExited(opened.fd))) {
            if (opened.fd >= 0) {
                ::close(opened.fd);
            }
            return {};
        }
        kernelThread = stat->IsKernelThread();
        return ProcessHandleNative::Make(pid, proc::TicksTo100ns(stat->startTicks), opened.fd,
                                         paths.proc);
    }

    // Sleeps until the wait is over or Stop() wakes it.
    void Wait(int waitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!stopped.load(std::memory_order_acquire)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return;
            }
            pollfd entry{wakeFd, POLLIN, 0};
            const int n = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (n > 0 || (n < 0 && errno != EINTR)) {
                return;
            }
        }
    }

    void CollectExits(std::vector<std::uint32_t>& exited) {
        exited.swap(goneAtSeed);
        goneAtSeed.clear();
        epoll_event events[kEventBatch];
        int n = 0;
        do {
            n = ::epoll_wait(epollFd, events, kEventBatch, 0);
            for (int i = 0; i < n; ++i) {
                const auto pid = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
                const auto fd = static_cast<int>(events[i].data.u64 & 0xffffffffu);
                const auto found = watched.find(pid);
                if (found == watched.end() || found->second.polledFd != fd) {
                    continue;
                }
                if (found->second.reported) {
                    exited.push_back(pid);
                }
                Forget(found);
            }
        } while (n == kEventBatch);
        if (lookedUp > 0) {
            CollectExitsFromListing(exited);
        }
    }

    // The processes without a descriptor: gone from the listing, dead, or their PID
    // now belongs to a process that started at another time.
    void CollectExitsFromListing(std::vector<std::uint32_t>& exited) {
        for (auto it = watched.begin(); it != watched.end();) {
            const auto current = it++;
            Watched& entry = current->second;
            if (entry.polledFd >= 0) {
                continue;
            }
            const std::uint32_t pid = current->first;
            const bool listed = std::binary_search(listing.begin(), listing.end(), pid);
            if (listed) {
                const auto stat = proc::ReadPidStat(paths.proc, pid, statBuffer);
                if (stat && !stat->IsDead() &&
                    proc::TicksTo100ns(stat->startTicks) == entry.handle.StartTime()) {
                    continue;
                }
            }
            if (entry.reported) {
                exited.push_back(pid);
            }
            Forget(current);
        }
    }

    // The kernel hands PIDs out in rising order until it wraps, so the processes
    // started since the last look hold PIDs in (from, to]. Each is looked at; threads
    // answer to their ID too, and only a process descriptor tells them apart, so
    // without one this gives up (false, nothing reported) and the caller lists.
    bool ProbeCreations(std::uint64_t from, std::uint64_t to, std::vector<ProcessHandle>& created) {
        struct Found {
            std::uint32_t pid;
            ProcessHandle handle;
            bool kernelThread;
        };
        std::vector<Found> found;
        for (std::uint64_t id = from + 1; id <= to; ++id) {
            const auto pid = static_cast<std::uint32_t>(id);
            if (watched.contains(pid) ||
                ::access(proc::PidPath(paths.proc, pid, "stat").c_str(), F_OK) != 0) {
                continue;
            }
            bool kernelThread = false;
            ProcessHandle handle = Track(pid, kernelThread);
            if (!handle) {
                continue;  // ended already, or a thread of another process
            }
            if (ProcessHandleNative::Descriptor(handle) < 0) {
                return false;
            }
            found.push_back({pid, std::move(handle), kernelThread});
        }
        for (Found& process : found) {
            if (!process.kernelThread) {
                created.push_back(process.handle.Share());
            }
            Watch(process.pid, std::move(process.handle), !process.kernelThread);
        }
        return true;
    }

    // PIDs nobody follows: new processes, kernel threads, or zombies whose exit was
    // already seen (looked at again next time, in case their PID is reused).
    void CollectCreations(std::vector<ProcessHandle>& created) {
        for (const std::uint32_t pid : listing) {
            if (pid == kIdlePid || watched.contains(pid)) {
                continue;
            }
            bool kernelThread = false;
            ProcessHandle handle = Track(pid, kernelThread);
            if (!handle) {
                continue;
            }
            if (!kernelThread) {
                created.push_back(handle.Share());
            }
            Watch(pid, std::move(handle), !kernelThread);
        }
    }
};

ProcessEventSource::ProcessEventSource(SysPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
    m_state->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ProcessEventSource::~ProcessEventSource() = default;

bool ProcessEventSource::Open() {
    State& s = *m_state;
    if (s.opened) {
        return true;
    }
    if (s.wakeFd < 0 || !proc::ListPids(s.paths.proc, s.listing) || s.listing.empty()) {
        return false;
    }
    s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    s.opened = s.epollFd >= 0;
    return s.opened;
}

void ProcessEventSource::Seed(std::vector<Known> known) {
    State& s = *m_state;
    if (!s.opened) {
        return;
    }
    for (Known& process : known) {
        if (process.pid == kIdlePid || s.watched.contains(process.pid)) {
            continue;
        }
        if (!process.handle || process.handle.Pid() != process.pid) {
            bool kernelThread = false;
            process.handle = s.Track(process.pid, kernelThread);
        }
        if (process.handle) {
            s.Watch(process.pid, std::move(process.handle), true);
        } else {
            s.goneAtSeed.push_back(process.pid);
        }
    }
}

ProcessEventSource::PollResult ProcessEventSource::Poll(std::vector<ProcessHandle>& created,
                                                        std::vector<std::uint32_t>& exited,
                                                        int waitMs) {
    State& s = *m_state;
    created.clear();
    exited.clear();
    if (s.stopped.load(std::memory_order_acquire)) {
        return PollResult::Stopped;
    }
    if (!s.opened) {
        return PollResult::Failed;
    }
    s.Wait(waitMs);
    if (s.stopped.load(std::memory_order_acquire)) {
        return PollResult::Stopped;
    }
    // Read before looking, so a process started meanwhile moves it again.
    const std::optional<std::uint64_t> lastPid = s.LastPid();
    std::vector<std::uint32_t> earlier;  // exits taken before a look one by one gave up
    // Exits of processes without a descriptor show only in a listing.
    if (lastPid && s.lastPidListed && *lastPid >= *s.lastPidListed &&
        *lastPid - *s.lastPidListed <= kProbeLimit && s.lookedUp == 0) {
        // Exits first: a PID whose process ended may be handed out again.
        s.CollectExits(exited);
        if (s.ProbeCreations(*s.lastPidListed, *lastPid, created)) {
            s.lastPidListed = lastPid;
            std::sort(exited.begin(), exited.end());
            std::sort(
                created.begin(), created.end(),
                [](const ProcessHandle& a, const ProcessHandle& b) { return a.Pid() < b.Pid(); });
            return PollResult::Ok;
        }
        earlier.swap(exited);
    }
    if (!proc::ListPids(s.paths.proc, s.listing)) {
        s.lastPidListed.reset();
        return PollResult::Failed;
    }
    s.lastPidListed = lastPid;
    // Exits first: a PID whose process ended and that is listed again is a new process.
    s.CollectExits(exited);
    exited.insert(exited.end(), earlier.begin(), earlier.end());
    s.CollectCreations(created);
    std::sort(exited.begin(), exited.end());
    std::sort(created.begin(), created.end(),
              [](const ProcessHandle& a, const ProcessHandle& b) { return a.Pid() < b.Pid(); });
    return PollResult::Ok;
}

void ProcessEventSource::Stop() {
    m_state->stopped.store(true, std::memory_order_release);
    if (m_state->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_state->wakeFd, &one, sizeof one);
    }
}

}  // namespace kestrin::platform

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#include "platform/ProcessEventSource.h"
#include "platform/ProcessQueries.h"
#include "platform/linux/Pidfd.h"
#include "platform/linux/ProcFiles.h"

namespace kestrin::platform {
namespace {

constexpr int kEventBatch = 256;

// What the epoll entry of a process carries: its PID and descriptor, so an event
// can be matched to the entry it was made for.
std::uint64_t Tag(std::uint32_t pid, int fd) {
    return static_cast<std::uint64_t>(pid) << 32 | static_cast<std::uint32_t>(fd);
}

}  // namespace

struct ProcessEventSource::State {
    // A process followed until its descriptor reports the exit. Kernel threads are
    // followed too, silently, so that they are not looked at again every poll.
    struct Watched {
        int fd = -1;
        bool reported = true;
    };

    SysPaths paths;
    int wakeFd = -1;
    int epollFd = -1;
    bool opened = false;
    std::atomic<bool> stopped{false};
    std::unordered_map<std::uint32_t, Watched> watched;
    std::vector<std::uint32_t> goneAtSeed;
    std::vector<std::uint32_t> listing;
    std::string statBuffer;

    ~State() {
        for (const auto& [pid, entry] : watched) {
            ::close(entry.fd);
        }
        if (epollFd >= 0) {
            ::close(epollFd);
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    bool Watch(std::uint32_t pid, int fd, bool reported) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = Tag(pid, fd);
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            return false;
        }
        watched[pid] = Watched{fd, reported};
        return true;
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
                if (found == watched.end() || found->second.fd != fd) {
                    continue;
                }
                if (found->second.reported) {
                    exited.push_back(pid);
                }
                ::close(fd);
                watched.erase(found);
            }
        } while (n == kEventBatch);
    }

    // A PID nobody follows: a new process, a kernel thread, or a zombie whose exit
    // was already seen (looked at again next time, in case its PID is reused).
    void Examine(std::uint32_t pid, std::vector<std::uint32_t>& created) {
        const int fd = pidfd::Open(pid);
        if (fd < 0) {
            return;
        }
        const auto stat = proc::ReadPidStat(paths.proc, pid, statBuffer);
        if (!stat || stat->IsDead()) {
            ::close(fd);
            return;
        }
        const bool reported = !stat->IsKernelThread();
        if (Watch(pid, fd, reported) && reported) {
            created.push_back(pid);
        }
    }

    bool CollectCreations(std::vector<std::uint32_t>& created) {
        if (!proc::ListPids(paths.proc, listing)) {
            return false;
        }
        for (const std::uint32_t pid : listing) {
            if (pid != kIdlePid && !watched.contains(pid)) {
                Examine(pid, created);
            }
        }
        return true;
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

void ProcessEventSource::Seed(const std::vector<std::uint32_t>& knownPids) {
    State& s = *m_state;
    if (!s.opened) {
        return;
    }
    for (const std::uint32_t pid : knownPids) {
        if (pid == kIdlePid || s.watched.contains(pid)) {
            continue;
        }
        const int fd = pidfd::Open(pid);
        if (fd < 0 || !s.Watch(pid, fd, true)) {
            s.goneAtSeed.push_back(pid);
        }
    }
}

ProcessEventSource::PollResult ProcessEventSource::Poll(std::vector<std::uint32_t>& created,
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
    // Exits first: a PID whose process ended and that is listed again is a new process.
    s.CollectExits(exited);
    if (!s.CollectCreations(created)) {
        return PollResult::Failed;
    }
    std::sort(exited.begin(), exited.end());
    std::sort(created.begin(), created.end());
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

#include "platform/linux/Pidfd.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrin::platform::pidfd {
namespace {

// Descriptors left for everything but process tracking: the X connections, the
// signal pipe, D-Bus, and the files read at each tick.
rlim_t Reserve(rlim_t limit) {
    return std::max<rlim_t>(256, limit / 8);
}

Opened OpenProcess(std::uint32_t pid, bool keepReserve) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) {
        return {-1, true};
    }
    // pidfds are close-on-exec by definition.
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u);
    if (fd < 0) {
        // A thread's ID that is no process's gives EINVAL or, on newer kernels, ENOENT.
        return {-1, errno == ESRCH || errno == EINVAL || errno == ENOENT};
    }
    // Descriptors are handed out lowest first: this one's number is how many are in use.
    rlimit limit{};
    if (keepReserve && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(fd) + Reserve(limit.rlim_cur) >= limit.rlim_cur) {
        ::close(static_cast<int>(fd));
        return {};
    }
    return {static_cast<int>(fd), false};
}

}  // namespace

Opened Open(std::uint32_t pid) {
    return OpenProcess(pid, true);
}

Opened OpenBriefly(std::uint32_t pid) {
    return OpenProcess(pid, false);
}

bool HasExited(int fd) {
    if (fd < 0) {
        return true;
    }
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

bool Kill(int fd) {
    if (fd < 0) {
        return false;
    }
    return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0u) == 0;
}

}  // namespace kestrin::platform::pidfd

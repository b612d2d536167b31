#include "platform/linux/Pidfd.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace kestrin::platform::pidfd {
namespace {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int Open(std::uint32_t pid) {
    static std::once_flag raised;
    std::call_once(raised, RaiseOpenFileLimit);
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) {
        return -1;
    }
    // pidfds are close-on-exec by definition.
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u);
    return fd < 0 ? -1 : static_cast<int>(fd);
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

#pragma once

// Idle processes for tests and benchmarks that need many of them: started at once,
// killed and reaped at the end.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstddef>
#include <vector>

extern char** environ;

namespace kestrin::test {

class Sleepers {
public:
    explicit Sleepers(std::size_t count) {
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
        for (std::size_t i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~Sleepers() {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

    const std::vector<pid_t>& Pids() const { return m_pids; }

private:
    std::vector<pid_t> m_pids;
};

}  // namespace kestrin::test

#pragma once

// A process whose pages become private without any of its memory counters moving.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kestrin::test {

// A process whose memory is shared with a child of its own until the test ends the
// child: then its pages become private without any of its counters moving.
class SharingProcess {
public:
    static constexpr std::size_t kBytes = 48u << 20;

    SharingProcess() {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            void* memory =
                ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                ::_exit(2);
            std::memset(memory, 1, kBytes);
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            (void)!::write(ready[1], &child, sizeof child);
            // Reaps the child when the test ends it, then waits to be ended.
            ::waitpid(child, nullptr, 0);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        if (m_pid > 0 && ::read(ready[0], &m_child, sizeof m_child) != sizeof m_child)
            m_child = -1;
        ::close(ready[0]);
    }
    ~SharingProcess() {
        if (m_child > 0)
            ::kill(m_child, SIGKILL);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0 && m_child > 0; }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_pid); }
    void EndChild() {
        ::kill(m_child, SIGKILL);
        m_child = -1;
    }

private:
    pid_t m_pid = -1;
    pid_t m_child = -1;
};

}  // namespace kestrin::test

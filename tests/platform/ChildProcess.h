#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::platform::test {

// A program started by a test. Its standard input is a pipe that stays open while the
// object lives, so a child that reads it waits. The destructor kills and reaps it.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::uint32_t Pid() const { return m_pid; }
    // Waits for the end; the raw wait status, or -1 when already reaped.
    int Wait();

private:
    void WaitForArguments() const;

    std::uint32_t m_pid = 0;
    int m_stdin = -1;
    bool m_reaped = false;
};

}  // namespace kestrin::platform::test

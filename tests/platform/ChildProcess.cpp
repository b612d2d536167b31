/*
 * Starts a program for a test with its standard input on a pipe whose write end the object holds.
 * The constructor spawns the program, then waits until the kernel lists the new process's
 * arguments (or the process has ended), so `Pid()` names a process that already looks like the new
 * program. `Wait` reaps it once and records that in `m_reaped`. The destructor uses that flag: an
 * unreaped child is killed and reaped before the pipe is closed.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kestrin::platform::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // O_CLOEXEC closes both ends in the child at exec; the dup2 copy on descriptor 0 does not
    // carry the flag, so only the read end survives there as stdin.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a path to the program.
    const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    m_stdin = pipeFds[1];
    if (error != 0) {
        ::close(m_stdin);
        throw std::runtime_error("spawn failed: " + argv[0]);
    }
    m_pid = static_cast<std::uint32_t>(pid);
    WaitForArguments();
}

namespace {

// True when the stat file is missing or unreadable, or when its state letter is 'Z' (a zombie that
// has not been reaped).
bool HasEnded(std::uint32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The command name sits in parentheses and may itself hold ") ", so the last match is the real
    // end. For "1234 (a) b) S 1", the state letter two characters on is 'S'.
    const auto close = line.rfind(") ");
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

}  // namespace

// The spawn returns while the child is still inside exec; its arguments appear a
// moment later (unless it ends first).
void ChildProcess::WaitForArguments() const {
    const std::string path = "/proc/" + std::to_string(m_pid) + "/cmdline";
    // At most 1000 tries with a 1 ms sleep each, so about a second before it gives up silently.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::ifstream file(path);
        // An empty cmdline means exec has not finished yet; one readable byte is enough.
        if (file.get() != std::char_traits<char>::eof() || HasEnded(m_pid)) {
            return;
        }
        ::usleep(1000);
    }
}

ChildProcess::~ChildProcess() {
    // Without the kill, waitpid would block until the child ended by itself, which a child blocked
    // on stdin never does.
    if (!m_reaped) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        Wait();
    }
    if (m_stdin >= 0) {
        ::close(m_stdin);
    }
}

int ChildProcess::Wait() {
    if (m_reaped) {
        return -1;
    }
    int status = 0;
    // Retries only on EINTR; any other error returns -1 and leaves m_reaped false.
    while (::waitpid(static_cast<pid_t>(m_pid), &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    m_reaped = true;
    return status;
}

}  // namespace kestrin::platform::test

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/StateFile.h"
#include "platform/TerminationNotifier.h"

namespace kestrin::platform {
namespace {

// A handler may only do async-signal-safe work: it writes one byte into a
// socket pair whose other end a watcher thread reads. The pair and the
// handlers stay for the whole run, so a request during shutdown is absorbed
// rather than killing a save half-way.
int g_signalFds[2] = {-1, -1};

// How long a stop request may take before the program leaves regardless.
constexpr int kPatienceMs = 1000;

std::mutex g_lastSaveMutex;
std::string g_lastSavePath;
std::vector<std::uint8_t> g_lastSave;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalFds[0], &byte, 1);
    errno = saved;
}

void SetHandler(int signo, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signo, &action, nullptr);
}

void WriteLastSave() {
    const std::lock_guard lock(g_lastSaveMutex);
    if (g_lastSave.empty())
        return;
    const PathFacts facts = InspectPath(g_lastSavePath);
    const bool replaceable =
        facts.kind == PathKind::Missing || (facts.kind == PathKind::Regular && facts.links <= 1);
    if (replaceable)
        ReplaceStateFile(g_lastSavePath, g_lastSave, facts);
}

// Whether `fd` became readable within `ms` (-1: no limit).
bool Readable(int fd, int ms) {
    pollfd watched{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

void InstallTerminationHandlers() {
    if (g_signalFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) != 0) {
        g_signalFds[0] = g_signalFds[1] = -1;
        return;
    }
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        SetHandler(signo, OnSignal);
}

void SetLastSave(const std::string& path, std::vector<std::uint8_t> bytes) {
    const std::lock_guard lock(g_lastSaveMutex);
    g_lastSavePath = path;
    g_lastSave = std::move(bytes);
}

struct TerminationNotifier::State {
    int stopFds[2] = {-1, -1};  // wakes the watcher when the notifier goes
    std::thread watcher;
};

TerminationNotifier::TerminationNotifier(QObject* parent) : QObject(parent), m_state(new State) {
    InstallTerminationHandlers();
    if (g_signalFds[1] < 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_state->stopFds) != 0)
        return;
    // A byte written before this point is still waiting and is read at once. The watcher
    // is a thread of its own, so a request is seen while the event loop is stuck.
    m_state->watcher = std::thread([this, stop = m_state->stopFds[1]] {
        pollfd watched[2] = {{g_signalFds[1], POLLIN, 0}, {stop, POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
        if (watched[1].revents != 0)
            return;
        char buffer[16];
        while (::read(g_signalFds[1], buffer, sizeof buffer) > 0) {
        }
        QMetaObject::invokeMethod(
            this, [this] { emit terminationRequested(); }, Qt::QueuedConnection);
        if (Readable(stop, kPatienceMs))
            return;  // the program ended its own way
        WriteLastSave();
        ::_exit(0);
    });
}

TerminationNotifier::~TerminationNotifier() {
    if (m_state->watcher.joinable()) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_state->stopFds[0], &byte, 1);
        m_state->watcher.join();
    }
    for (int fd : m_state->stopFds) {
        if (fd >= 0)
            ::close(fd);
    }
    delete m_state;
}

}  // namespace kestrin::platform

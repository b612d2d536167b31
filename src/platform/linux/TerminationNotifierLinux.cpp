#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/TerminationNotifier.h"

namespace kestrin::platform {
namespace {

// A handler may only do async-signal-safe work: it writes one byte into a
// socket pair whose other end the event loop watches. The pair and the
// handlers stay for the whole run, so a request during shutdown is absorbed
// rather than killing a save half-way.
int g_signalFds[2] = {-1, -1};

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

struct TerminationNotifier::State {
    QSocketNotifier* notifier = nullptr;
};

TerminationNotifier::TerminationNotifier(QObject* parent) : QObject(parent), m_state(new State) {
    InstallTerminationHandlers();
    if (g_signalFds[1] < 0)
        return;
    // A byte written before this point is still waiting and fires at once.
    m_state->notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_state->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalFds[1], buffer, sizeof buffer) > 0) {
        }
        emit terminationRequested();
    });
}

TerminationNotifier::~TerminationNotifier() {
    delete m_state;
}

}  // namespace kestrin::platform

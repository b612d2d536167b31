#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/SingleInstance.h"

namespace kestrin::platform {
namespace {

constexpr qsizetype kMaxRequest = 512;
constexpr int kConnectWaitMs = 3000;
constexpr int kAnswerWaitMs = 3000;
constexpr int kIdleClientMs = 5000;

// A folder only this user can enter, so no one else can take or fake the
// socket: the session's runtime folder, else one of our own in /tmp.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString PrivateFolder(bool* ownFolder) {
    *ownFolder = false;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(QFile::encodeName(runtime)))
        return runtime;
    const QString own = QStringLiteral("/tmp/kestrin-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(own);
    ::mkdir(path.constData(), 0700);
    *ownFolder = true;
    return IsPrivateFolder(path) ? own : QString();
}

// Locks the file at path unless another process holds it; the descriptor, or
// -1 when the place is taken or no lock can be had.
int LockFile(const QByteArray& path, bool* taken) {
    *taken = false;
    // A holder that ends removes the file: retry when the file locked is no
    // longer the one at the path.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            *taken = true;
            return -1;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// The display this start shows its window on, as part of a file name.
QString DisplayKey(const QString& platformName) {
    QString display;
    if (platformName == QLatin1String("xcb")) {
        display = qEnvironmentVariable("DISPLAY");
        // Screens of one display share the instance: ":0.1" is ":0".
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
    } else if (platformName == QLatin1String("wayland")) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    if (display.isEmpty())
        return {};
    QString key = platformName + '-';
    for (QChar c : display)
        key += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : QChar('_');
    return key;
}

// Plain local sockets rather than Qt's: its network module would bring a dozen
// libraries (Kerberos, proxy discovery) into every start, for one line of text.
std::optional<sockaddr_un> SocketAddress(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

// Waits until fd is ready for `events`; false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd one{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&one, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && (one.revents & events) != 0;
}

bool IsToken(const QByteArray& token) {
    if (token.size() > kMaxRequest - 1)
        return false;
    for (char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

}  // namespace

struct SingleInstance::State {
    QString folder;
    bool ownFolder = false;
    QString socketPath;
    QString lockPath;
    int lockFd = -1;
    int listenFd = -1;
    QSocketNotifier* listening = nullptr;
};

SingleInstance::SingleInstance(const QString& platformName, QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>()) {
    const QString key = DisplayKey(platformName);
    if (key.isEmpty())
        return;
    const QString folder = PrivateFolder(&m_state->ownFolder);
    if (folder.isEmpty())
        return;
    m_state->folder = folder;
    const QString base = folder + QStringLiteral("/kestrin-") + key;
    m_state->socketPath = base + QStringLiteral(".socket");
    m_state->lockPath = base + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    if (m_state->listenFd >= 0) {
        delete m_state->listening;
        m_state->listening = nullptr;
        ::close(m_state->listenFd);
        m_state->listenFd = -1;
        ::unlink(QFile::encodeName(m_state->socketPath).constData());
    }
    if (m_state->lockFd >= 0) {
        // Nothing stays behind: the lock file goes while it is still held,
        // and our own folder in /tmp when no other display uses it.
        ::unlink(QFile::encodeName(m_state->lockPath).constData());
        ::close(m_state->lockFd);
        if (m_state->ownFolder)
            ::rmdir(QFile::encodeName(m_state->folder).constData());
        m_state->lockFd = -1;
    }
}

bool SingleInstance::Claim() {
    if (m_state->lockPath.isEmpty())
        return true;  // nothing to share: run alone
    if (m_state->lockFd >= 0)
        return true;
    // The lock, not the socket, decides who is first: it goes with the
    // process, so a crashed instance never blocks the next start.
    bool taken = false;
    const int fd = LockFile(QFile::encodeName(m_state->lockPath), &taken);
    if (fd < 0)
        return !taken;
    m_state->lockFd = fd;
    // A crashed holder's socket file may still be there; the lock says it is ours.
    const auto address = SocketAddress(m_state->socketPath);
    if (!address)
        return true;
    ::unlink(address->sun_path);
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0)
        return true;
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(address->sun_path, 0600) != 0 || ::listen(listenFd, 8) != 0) {
        ::close(listenFd);
        ::unlink(address->sun_path);
        return true;
    }
    m_state->listenFd = listenFd;
    m_state->listening = new QSocketNotifier(listenFd, QSocketNotifier::Read);
    connect(m_state->listening, &QSocketNotifier::activated, this,
            &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection() {
    int client;
    while ((client = ::accept4(m_state->listenFd, nullptr, nullptr,
                               SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        // The client's line, read as it comes; the client goes after an answer,
        // a line too long, or a while without one, whichever comes first.
        struct Client {
            int fd;
            QByteArray line;
        };
        auto state = std::make_shared<Client>(Client{client, {}});
        auto* reader = new QSocketNotifier(client, QSocketNotifier::Read, this);
        const auto end = [reader, state] {
            if (state->fd < 0)
                return;
            reader->setEnabled(false);
            ::close(state->fd);
            state->fd = -1;
            reader->deleteLater();
        };
        QTimer::singleShot(kIdleClientMs, reader, end);
        connect(reader, &QSocketNotifier::activated, this, [this, state, end] {
            if (state->fd < 0)
                return;
            char buffer[kMaxRequest];
            const ssize_t got = ::recv(state->fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (got > 0)
                state->line.append(buffer, got);
            const qsizetype newline = state->line.indexOf('\n');
            if (newline < 0) {
                if (got <= 0 || state->line.size() >= kMaxRequest)
                    end();
                return;
            }
            const QByteArray token = state->line.left(newline).trimmed();
            static constexpr char kOk[] = "ok\n";
            const bool answered = ::send(state->fd, kOk, sizeof kOk - 1, MSG_NOSIGNAL) > 0;
            end();
            if (answered)
                emit activationRequested(IsToken(token) ? token : QByteArray());
        });
    }
}

namespace {

// A connected socket to the first instance, or -1 when none answers in time.
int ConnectToFirst(const sockaddr_un& address) {
    // The first instance takes its lock before it listens: give it a moment.
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);  // a socket whose connect failed is not tried again
        if (clock.elapsed() > kConnectWaitMs)
            return -1;
        QThread::msleep(100);
    }
}

}  // namespace

bool SingleInstance::ActivateFirst(const QByteArray& token) {
    const auto address = SocketAddress(m_state->socketPath);
    if (!address)
        return false;
    const int fd = ConnectToFirst(*address);
    if (fd < 0)
        return false;
    const auto answered = [fd, &token] {
        const QByteArray request = (IsToken(token) ? token : QByteArray()) + '\n';
        if (::send(fd, request.constData(), static_cast<std::size_t>(request.size()),
                   MSG_NOSIGNAL) != request.size())
            return false;
        QByteArray answer;
        while (!answer.contains('\n') && answer.size() < 16) {
            if (!WaitFor(fd, POLLIN, kAnswerWaitMs))
                return false;
            char buffer[16];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            answer.append(buffer, got);
        }
        return answer.trimmed() == "ok";
    }();
    ::close(fd);
    return answered;
}

QByteArray LauncherToken() {
    // X11 startup notification, or its Wayland successor.
    QByteArray token = qgetenv("DESKTOP_STARTUP_ID");
    if (token.isEmpty())
        token = qgetenv("XDG_ACTIVATION_TOKEN");
    return IsToken(token) ? token : QByteArray();
}

}  // namespace kestrin::platform

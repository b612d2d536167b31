#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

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
    QLocalServer* server = nullptr;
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
    if (m_state->server) {
        m_state->server->close();
        delete m_state->server;
        m_state->server = nullptr;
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
    QLocalServer::removeServer(m_state->socketPath);
    m_state->server = new QLocalServer;
    m_state->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_state->server->listen(m_state->socketPath)) {
        delete m_state->server;
        m_state->server = nullptr;
        return true;
    }
    connect(m_state->server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* client = m_state->server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QTimer::singleShot(kIdleClientMs, client, [client] { client->abort(); });
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() >= kMaxRequest)
                    client->abort();
                return;
            }
            const QByteArray token = client->readLine(kMaxRequest).trimmed();
            client->write("ok\n");
            client->flush();
            client->disconnectFromServer();
            emit activationRequested(IsToken(token) ? token : QByteArray());
        });
    }
}

bool SingleInstance::ActivateFirst(const QByteArray& token) {
    if (m_state->socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    // The first instance takes its lock before it listens: give it a moment.
    QElapsedTimer clock;
    clock.start();
    while (true) {
        socket.connectToServer(m_state->socketPath);
        if (socket.waitForConnected(500))
            break;
        if (clock.elapsed() > kConnectWaitMs)
            return false;
        QThread::msleep(100);
    }
    socket.write((IsToken(token) ? token : QByteArray()) + '\n');
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerWaitMs))
            return false;
    }
    return socket.readLine(16).trimmed() == "ok";
}

QByteArray LauncherToken() {
    // X11 startup notification, or its Wayland successor.
    QByteArray token = qgetenv("DESKTOP_STARTUP_ID");
    if (token.isEmpty())
        token = qgetenv("XDG_ACTIVATION_TOKEN");
    return IsToken(token) ? token : QByteArray();
}

}  // namespace kestrin::platform

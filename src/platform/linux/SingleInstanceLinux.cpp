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

QString PrivateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(QFile::encodeName(runtime)))
        return runtime;
    const QString own = QStringLiteral("/tmp/kestrin-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(own);
    ::mkdir(path.constData(), 0700);
    return IsPrivateFolder(path) ? own : QString();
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
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return;
    const QString base = folder + QStringLiteral("/kestrin-") + key;
    m_state->socketPath = base + QStringLiteral(".socket");
    m_state->lockPath = base + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() {
    if (m_state->server) {
        m_state->server->close();
        delete m_state->server;
    }
    if (m_state->lockFd >= 0)
        ::close(m_state->lockFd);
}

bool SingleInstance::Claim() {
    if (m_state->lockPath.isEmpty())
        return true;  // nothing to share: run alone
    if (m_state->lockFd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(m_state->lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    // The lock, not the socket, decides who is first: it goes with the
    // process, so a crashed instance never blocks the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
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

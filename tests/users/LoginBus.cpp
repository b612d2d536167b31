/*
 * Runs a dbus-daemon of the test's own in a temporary folder and connects to it under a connection
 * name unique to this instance. Once the bus is up, it starts the fake login service on it.
 * Control sends blocking method calls to the fake's control object, and Calls reads back the
 * manager calls the fake recorded. The destructor drops the connection, stops the fake, and then
 * stops the daemon.
 */
#include "LoginBus.h"

#include "TestBus.h"

namespace kestrin::test {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
// Qt keeps named bus connections per process, so each instance takes the next number for a name of
// its own.
int g_connections = 0;

}  // namespace

// m_dir is declared before m_socket, so it already exists when the default socket path is built
// inside it.
LoginBus::LoginBus(bool start, const QString& socketPath)
    : m_name(QStringLiteral("kestrin-login-bus-%1").arg(++g_connections)),
      m_socket(socketPath.isEmpty() ? m_dir.filePath(QStringLiteral("bus")) : socketPath) {
    if (start)
        Start();
}

bool LoginBus::Start() {
    m_address = StartTestBus(m_daemon, m_dir.path(), m_socket, &m_error);
    // An empty address means the daemon did not start; m_error holds whatever StartTestBus
    // reported.
    if (m_address.isEmpty())
        return false;
    if (!QDBusConnection::connectToBus(m_address, m_name).isConnected()) {
        m_error = QStringLiteral("cannot connect to ") + m_address;
        return false;
    }
    return true;
}

LoginBus::~LoginBus() {
    QDBusConnection::disconnectFromBus(m_name);
    StopProcess(m_fake);
    StopProcess(m_daemon);
}

bool LoginBus::StartFake() {
    // Once an error has been recorded, the fake is not started.
    return m_error.isEmpty() && StartFakeService(m_fake, QStringLiteral(FAKE_LOGIN1_PATH),
                                                 {m_address}, kLogin1, Connection(), &m_error);
}

void LoginBus::StopFake() {
    StopProcess(m_fake);
}

QDBusMessage LoginBus::Control(const QString& method, const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogin1, QStringLiteral("/control"), QStringLiteral("org.kestrin.test.Control"), method);
    call.setArguments(args);
    // The call blocks for at most 10 seconds.
    return Connection().call(call, QDBus::Block, 10000);
}

QStringList LoginBus::Calls() {
    // value(0) yields an empty QVariant when the reply has no arguments, so an error reply gives
    // an empty list.
    return Control(QStringLiteral("Calls")).arguments().value(0).toStringList();
}

}  // namespace kestrin::test

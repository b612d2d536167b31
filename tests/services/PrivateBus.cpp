/*
 * Implements PrivateBus: each instance owns a temporary dir, a dbus-daemon process, a fake_systemd
 * process and a named Qt connection. Start launches the daemon through StartTestBus, connects to
 * it under m_name, then launches the fake with the bus address and the dir, and waits for it to
 * own org.freedesktop.systemd1. Stop disconnects, then ends the fake and then the daemon; the
 * destructor calls Stop. Control and Calls send blocking calls to the fake's /control object.
 */
#include "PrivateBus.h"

#include "TestBus.h"

#include <QFile>

namespace kestrin::test {

namespace {

// Written as installed.service into the dir, which is the path the fake gives its not-loaded
// "installed" unit.
const char kUnitFile[] =
    "[Unit]\nDescription=Installed service\n[Service]\nExecStart=/usr/bin/inst\n";

// Qt connection names are shared by the whole process, and connectToBus with a name already in use
// returns the existing connection; the counter gives each PrivateBus its own.
int g_connections = 0;

}  // namespace

// m_socket's default uses m_dir, which is declared before it in the class and so is already built
// when this initialiser runs.
PrivateBus::PrivateBus(bool start, const QString& socketPath)
    : m_name(QStringLiteral("kestrin-test-bus-%1").arg(++g_connections)),
      m_socket(socketPath.isEmpty() ? m_dir.filePath(QStringLiteral("bus")) : socketPath) {
    QFile unit(m_dir.filePath(QStringLiteral("installed.service")));
    unit.open(QIODevice::WriteOnly);
    unit.write(kUnitFile);
    unit.close();
    if (start)
        Start();
}

bool PrivateBus::Start() {
    // The old error is cleared so that a Start after a failed one reports only its own outcome.
    m_error.clear();
    const QString address = StartTestBus(m_daemon, m_dir.path(), m_socket, &m_error);
    if (address.isEmpty())
        return false;
    // Stop disconnects m_name, so a Start after Stop can connect again under the same name.
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_name);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot connect to ") + address;
        return false;
    }
    // The fake gets the bus address and the unit dir, matching its usage line.
    return StartFakeService(m_fake, QStringLiteral(FAKE_SYSTEMD_PATH), {address, m_dir.path()},
                            QStringLiteral("org.freedesktop.systemd1"), bus, &m_error);
}

void PrivateBus::Stop() {
    QDBusConnection::disconnectFromBus(m_name);
    StopProcess(m_fake);
    StopProcess(m_daemon);
}

PrivateBus::~PrivateBus() {
    Stop();
}

QDBusMessage PrivateBus::Control(const QString& method, const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/control"),
        QStringLiteral("org.kestrin.test.Control"), method);
    call.setArguments(args);
    // The call blocks for up to 10 s waiting for the answer.
    return Connection().call(call, QDBus::Block, 10000);
}

QStringList PrivateBus::Calls() {
    const QDBusMessage reply = Control(QStringLiteral("Calls"));
    // An error reply has no arguments, so this yields an empty list.
    return reply.arguments().value(0).toStringList();
}

}  // namespace kestrin::test

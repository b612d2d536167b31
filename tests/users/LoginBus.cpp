#include "LoginBus.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace kestrin::test {

namespace {

// Anyone may own names, call methods and answer: all a fake service needs.
const char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow send_type="method_call"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow send_type="signal"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)";

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
int g_connections = 0;

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace

LoginBus::LoginBus(bool start, const QString& socketPath)
    : m_name(QStringLiteral("kestrin-login-bus-%1").arg(++g_connections)),
      m_socket(socketPath.isEmpty() ? m_dir.filePath(QStringLiteral("bus")) : socketPath) {
    if (start)
        Start();
}

bool LoginBus::Start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    config.open(QIODevice::WriteOnly);
    config.write(QString::fromLatin1(kConfig).arg(m_socket).toUtf8());
    config.close();
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                            QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") +
                  QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (!QDBusConnection::connectToBus(m_address, m_name).isConnected()) {
        m_error = QStringLiteral("cannot connect to ") + m_address;
        return false;
    }
    return true;
}

LoginBus::~LoginBus() {
    QDBusConnection::disconnectFromBus(m_name);
    Stop(m_fake);
    Stop(m_daemon);
}

bool LoginBus::StartFake() {
    if (!m_error.isEmpty())
        return false;
    m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_fake.start(QStringLiteral(FAKE_LOGIN1_PATH), {m_address});
    if (!m_fake.waitForStarted(5000)) {
        m_error = QStringLiteral("the fake logind did not start");
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!Connection().interface()->isServiceRegistered(kLogin1)) {
        if (waited.elapsed() > 20000 || m_fake.state() != QProcess::Running) {
            m_error = QStringLiteral("the fake logind never took its name");
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void LoginBus::StopFake() {
    Stop(m_fake);
}

QDBusMessage LoginBus::Control(const QString& method, const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogin1, QStringLiteral("/control"), QStringLiteral("org.kestrin.test.Control"), method);
    call.setArguments(args);
    return Connection().call(call, QDBus::Block, 10000);
}

QStringList LoginBus::Calls() {
    return Control(QStringLiteral("Calls")).arguments().value(0).toStringList();
}

}  // namespace kestrin::test

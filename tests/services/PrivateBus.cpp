#include "PrivateBus.h"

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

const char kUnitFile[] =
    "[Unit]\nDescription=Installed service\n[Service]\nExecStart=/usr/bin/inst\n";

int g_connections = 0;

}  // namespace

PrivateBus::PrivateBus() : m_name(QStringLiteral("kestrin-test-bus-%1").arg(++g_connections)) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    QFile unit(m_dir.filePath(QStringLiteral("installed.service")));
    unit.open(QIODevice::WriteOnly);
    unit.write(kUnitFile);
    unit.close();

    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    config.open(QIODevice::WriteOnly);
    config.write(QString::fromLatin1(kConfig).arg(socket).toUtf8());
    config.close();

    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                            QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") +
                  QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return;
    }
    const QString address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_name);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("cannot connect to ") + address;
        return;
    }
    m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_fake.start(QStringLiteral(FAKE_SYSTEMD_PATH), {address, m_dir.path()});
    if (!m_fake.waitForStarted(5000)) {
        m_error = QStringLiteral("the fake service manager did not start");
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1"))) {
        if (waited.elapsed() > 20000 || m_fake.state() != QProcess::Running) {
            m_error = QStringLiteral("the fake service manager never took its name");
            return;
        }
        QThread::msleep(20);
    }
}

PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(m_name);
    for (QProcess* process : {&m_fake, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
}

QDBusMessage PrivateBus::Control(const QString& method, const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/control"),
        QStringLiteral("org.kestrin.test.Control"), method);
    call.setArguments(args);
    return Connection().call(call, QDBus::Block, 10000);
}

QStringList PrivateBus::Calls() {
    const QDBusMessage reply = Control(QStringLiteral("Calls"));
    return reply.arguments().value(0).toStringList();
}

}  // namespace kestrin::test

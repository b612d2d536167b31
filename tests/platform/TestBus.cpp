#include "TestBus.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace kestrin::test {

namespace {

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

}  // namespace

QString StartTestBus(QProcess& daemon, const QString& folder, const QString& socketPath,
                     QString* error) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed");
        return {};
    }
    QFile config(folder + QStringLiteral("/bus.conf"));
    config.open(QIODevice::WriteOnly);
    config.write(QString::fromLatin1(kConfig).arg(socketPath).toUtf8());
    config.close();
    daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(),
                           QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") +
                 QString::fromLocal8Bit(daemon.readAllStandardError());
        return {};
    }
    return QString::fromLocal8Bit(daemon.readLine()).trimmed();
}

bool StartFakeService(QProcess& fake, const QString& program, const QStringList& args,
                      const QString& service, const QDBusConnection& bus, QString* error) {
    fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake.start(program, args);
    if (!fake.waitForStarted(5000)) {
        *error = QStringLiteral("the fake %1 did not start").arg(service);
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!bus.interface()->isServiceRegistered(service)) {
        if (waited.elapsed() > 20000 || fake.state() != QProcess::Running) {
            *error = QStringLiteral("the fake %1 never took its name").arg(service);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace kestrin::test

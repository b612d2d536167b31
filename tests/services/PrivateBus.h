#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrin::test {

// A dbus-daemon of the test's own with the fake service manager on it, and a
// connection to it. The fake's unit files live in UnitDir().
class PrivateBus {
public:
    // The bus and the fake start at once unless `start` is false; the socket is
    // in a folder of its own unless `socketPath` names one.
    explicit PrivateBus(bool start = true, const QString& socketPath = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus and the fake run, else what went wrong.
    const QString& Error() const { return m_error; }
    QDBusConnection Connection() const { return QDBusConnection(m_name); }
    QString UnitDir() const { return m_dir.path(); }

    // Starts the bus and a fresh fake on it; false on failure (see Error).
    bool Start();
    // Ends the fake and the bus, as a restarting system does.
    void Stop();

    // A call to the fake's control object; waits for the answer.
    QDBusMessage Control(const QString& method, const QList<QVariant>& args = {});
    // The job calls the fake received: "StartUnit x.service replace interactive".
    QStringList Calls();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_fake;
    QString m_name;
    QString m_socket;
    QString m_error;
};

}  // namespace kestrin::test

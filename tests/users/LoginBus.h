#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrin::test {

// A dbus-daemon of the test's own, and the fake logind on it once started.
class LoginBus {
public:
    // The bus starts at once unless `start` is false; Start starts it later, at the
    // address it has from the beginning.
    // The socket is in a folder of its own unless `socketPath` names one.
    explicit LoginBus(bool start = true, const QString& socketPath = {});
    ~LoginBus();
    LoginBus(const LoginBus&) = delete;
    LoginBus& operator=(const LoginBus&) = delete;

    // Empty when the bus (and the fake, once started) run, else what went wrong.
    const QString& Error() const { return m_error; }
    QDBusConnection Connection() const { return QDBusConnection(m_name); }
    const QString& Address() const { return m_address; }

    bool Start();

    // Starts the fake and waits until it owns its name; false on failure (see Error).
    bool StartFake();
    void StopFake();

    // A call to the fake's control object; waits for the answer.
    QDBusMessage Control(const QString& method, const QList<QVariant>& args = {});
    // The calls the fake's manager received: "LockSession 2 interactive".
    QStringList Calls();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_fake;
    QString m_name;
    QString m_socket;
    QString m_address;
    QString m_error;
};

}  // namespace kestrin::test

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// A connection of its own to the system bus, made off the UI thread: connecting
// blocks while the bus daemon is slow or its socket hangs. While there is no
// bus, or the one it had went away (the daemon restarted), it looks again
// every few seconds. Signals arrive on the thread that created it.
class SystemBusConnector : public QObject {
    Q_OBJECT
public:
    SystemBusConnector(QString connectionName, SysPaths paths, int retryMs,
                       QObject* parent = nullptr);
    ~SystemBusConnector() override;

    // Looks for the bus now unless a look is under way or a connection stands.
    void Start();
    bool IsConnected() const { return m_bConnected; }

signals:
    void connected(const QDBusConnection& bus);
    // A look found no bus; said once until a connection is made again.
    void unavailable();
    // The connection went away; looks follow.
    void lost();

private:
    void Look();
    void Check();

    QString m_name;
    SysPaths m_paths;
    QTimer m_retry;
    bool m_bConnected = false;
    bool m_bLooking = false;
    bool m_bSaidUnavailable = false;
    QThreadPool m_worker;  // last member: joined before the others go
};

}  // namespace kestrin::platform

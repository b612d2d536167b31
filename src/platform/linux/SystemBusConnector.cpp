#include "platform/linux/SystemBusConnector.h"

namespace kestrin::platform {

SystemBusConnector::SystemBusConnector(QString connectionName, SysPaths paths, int retryMs,
                                       QObject* parent)
    : QObject(parent), m_name(std::move(connectionName)), m_paths(std::move(paths)) {
    m_worker.setMaxThreadCount(1);
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &SystemBusConnector::Check);
}

SystemBusConnector::~SystemBusConnector() {
    m_worker.waitForDone();
    QDBusConnection::disconnectFromBus(m_name);
}

void SystemBusConnector::Start() {
    if (!m_retry.isActive())
        m_retry.start();
    if (!m_bConnected)
        Look();
}

// The daemon going away leaves the connection unconnected, with no signal of it.
void SystemBusConnector::Check() {
    if (m_bConnected && !QDBusConnection(m_name).isConnected()) {
        m_bConnected = false;
        m_bSaidUnavailable = false;
        emit lost();
    }
    if (!m_bConnected)
        Look();
}

void SystemBusConnector::Look() {
    if (m_bLooking)
        return;
    m_bLooking = true;
    // A dead connection of this name would be handed back as it is.
    QDBusConnection::disconnectFromBus(m_name);
    // Where the system bus listens: the environment may say, else its well-known socket.
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        address = QStringLiteral("unix:path=") + QString::fromStdString(m_paths.run) +
                  QStringLiteral("/dbus/system_bus_socket");
    }
    m_worker.start([this, address, name = m_name] {
        const bool made = QDBusConnection::connectToBus(address, name).isConnected();
        if (!made)
            QDBusConnection::disconnectFromBus(name);
        QMetaObject::invokeMethod(
            this,
            [this, made] {
                m_bLooking = false;
                if (made) {
                    m_bConnected = true;
                    emit connected(QDBusConnection(m_name));
                } else if (!std::exchange(m_bSaidUnavailable, true)) {
                    emit unavailable();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kestrin::platform

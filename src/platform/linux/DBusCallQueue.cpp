#include "platform/linux/DBusCallQueue.h"

#include <QDBusPendingCallWatcher>
#include <algorithm>
#include <utility>

namespace kestrin::platform {

namespace {

const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

}  // namespace

DBusCallQueue::DBusCallQueue(const QDBusConnection& bus, int maxInFlight, QObject* parent)
    : QObject(parent), m_bus(bus), m_nMaxInFlight(std::max(1, maxInFlight)) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryDelayMs);
    connect(&m_retry, &QTimer::timeout, this, &DBusCallQueue::Pump);
}

void DBusCallQueue::SetConnection(const QDBusConnection& bus) {
    m_bus = bus;
    ++m_epoch;
    m_nInFlight = 0;
    m_queue.clear();
    m_retry.stop();
}

void DBusCallQueue::Call(const QDBusMessage& message, int timeout, Handler handler) {
    m_queue.push_back(Pending{message, timeout, std::move(handler), 0});
    Pump();
}

void DBusCallQueue::Pump() {
    while (m_nInFlight < m_nMaxInFlight && !m_queue.empty() && !m_retry.isActive()) {
        Pending call = std::move(m_queue.front());
        m_queue.pop_front();
        Send(std::move(call));
    }
}

void DBusCallQueue::Send(Pending call) {
    ++m_nInFlight;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call.message, call.timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, epoch = m_epoch, call = std::move(call)]() mutable {
                watcher->deleteLater();
                if (epoch != m_epoch)
                    return;
                --m_nInFlight;
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ErrorMessage &&
                    reply.errorName() == kLimitsExceeded && call.tries < kMaxRetries) {
                    // Others' calls fill the bus's allowance too: wait for some to end.
                    ++call.tries;
                    m_queue.push_front(std::move(call));
                    m_retry.start();
                    return;
                }
                Pump();
                call.handler(reply);
            });
}

}  // namespace kestrin::platform

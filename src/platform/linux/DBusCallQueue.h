#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>

namespace kestrin::platform {

// Method calls to one bus, never more of them awaiting their answers than a
// bound: dbus-daemon refuses a client's calls beyond its pending-reply limit
// (128 per connection by default, the system bus included), and a refused
// read would leave a service half known. A call the bus refused all the same
// is sent again a little later. Handlers run on the queue's thread, each once.
class DBusCallQueue : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QDBusMessage&)>;

    static constexpr int kDefaultMaxInFlight = 64;
    static constexpr int kRetryDelayMs = 100;
    static constexpr int kMaxRetries = 100;

    explicit DBusCallQueue(const QDBusConnection& bus, int maxInFlight = kDefaultMaxInFlight,
                           QObject* parent = nullptr);

    // A new connection; calls queued or in flight on the old one are dropped
    // without their handlers running.
    void SetConnection(const QDBusConnection& bus);
    const QDBusConnection& Connection() const { return m_bus; }

    // Queues `message`; `handler` gets its answer, an error or the time-out.
    void Call(const QDBusMessage& message, int timeout, Handler handler);

    int InFlight() const { return m_nInFlight; }
    int Queued() const { return static_cast<int>(m_queue.size()); }

private:
    struct Pending {
        QDBusMessage message;
        int timeout = 0;
        Handler handler;
        int tries = 0;
    };

    void Pump();
    void Send(Pending call);

    QDBusConnection m_bus;
    int m_nMaxInFlight;
    int m_nInFlight = 0;
    std::uint64_t m_epoch = 0;  // answers from before a SetConnection are dropped
    std::deque<Pending> m_queue;
    QTimer m_retry;
};

}  // namespace kestrin::platform

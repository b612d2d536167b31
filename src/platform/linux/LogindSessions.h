#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "platform/Sessions.h"
#include "platform/linux/UtmpSessions.h"

namespace kestrin::platform {

// The sessions logind knows, over D-Bus, following its signals; utmp stands in while
// logind does not answer, and logind takes over again once it appears. Without a bus
// at all it keeps trying to reach the system bus in the background. Every call is
// asynchronous with a time-out.
class LogindSessions : public SessionSource {
    Q_OBJECT
public:
    // `bus` may be unconnected; `systemBus` says whether to look for the system bus
    // again while it is.
    LogindSessions(const QDBusConnection& bus, bool systemBus, SysPaths paths = {},
                   QObject* parent = nullptr);
    ~LogindSessions() override;

    void Refresh() override;
    bool CanControl() const override { return m_bUsingLogind; }
    void Control(const QString& sessionId, SessionAction action) override;

    bool UsingLogind() const { return m_bUsingLogind; }

    static constexpr int kQueryTimeout = 5000;
    static constexpr int kActionTimeout = 120000;  // polkit may ask for a password first
    static constexpr int kBusRetryInterval = 5000;
    // logind does not announce a session's State: it is read again this often.
    static constexpr int kStateInterval = 3000;

private slots:
    void OnManagerSignal(const QDBusMessage& message);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    struct Tracked {
        SessionInfo info;
        QString sessionClass;
        QString state;
        std::string tty;
        std::string display;
        bool shown = false;  // the session has a row: a user's, signed in
    };

    void ConnectBus(const QDBusConnection& bus);
    void FallBack();
    void OnListed(const QDBusMessage& reply, std::uint64_t generation);
    void Fetch(const QString& path, std::uint64_t generation, bool announce);
    static void Apply(Tracked& session, const QVariantMap& properties);
    static bool Qualifies(const Tracked& session);
    void Report(const Tracked& before, const Tracked& after);
    void FinishListing(std::uint64_t generation);
    void LookForBus();
    void ReadStates();
    void ReadSession(const QString& path);

    QDBusConnection m_bus;
    bool m_bSystemBus;
    SysPaths m_paths;
    UtmpSessions m_utmp;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    QHash<QString, Tracked> m_sessions;  // by object path
    std::vector<QString> m_order;        // paths in the manager's listing order
    std::uint64_t m_generation = 0;      // answers to an older listing are dropped
    int m_nPending = 0;
    bool m_bUsingLogind = false;
    bool m_bOwnConnection = false;  // the system bus connection this source made
    QTimer m_busRetry;
    QTimer m_stateReads;
    QThreadPool m_connector;  // last member: joined before the others go
};

}  // namespace kestrin::platform

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QThreadPool>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>

#include "platform/Services.h"
#include "platform/linux/DBusCallQueue.h"
#include "platform/linux/SystemBusConnector.h"
#include "platform/linux/UnitFiles.h"

namespace kestrin::platform {

// The services systemd knows, over D-Bus: the loaded ones with their live
// state, and the installed ones it has not loaded. It follows the manager's
// signals, so a change reaches `changed` without a new listing. Every call is
// asynchronous with a time-out. On the system bus it connects in the background,
// looks for the bus again while there is none and lists again on reconnecting.
class SystemdServices : public ServiceSource {
    Q_OBJECT
public:
    explicit SystemdServices(const QDBusConnection& bus, QObject* parent = nullptr);
    // On the system bus, found where `paths` say; looked for every `retryMs`
    // while there is none.
    explicit SystemdServices(const SysPaths& paths, int retryMs = kBusRetryInterval,
                             QObject* parent = nullptr);
    ~SystemdServices() override;

    void Refresh() override;
    bool CanControl() const override { return true; }
    void Control(const QString& name, ServiceAction action) override;
    // Asks first for one service, which may have polkit ask the user, and for
    // the others once that was answered: one question, not one per service.
    void ControlAll(const QStringList& names, ServiceAction action) override;

    // Time-outs of the calls, in milliseconds.
    static constexpr int kQueryTimeout = 10000;
    static constexpr int kJobCallTimeout = 120000;  // polkit may ask for a password first
    static constexpr int kBusRetryInterval = 5000;

private slots:
    void OnManagerSignal(const QDBusMessage& message);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    void OnUnitNew(const QString& id, const QDBusObjectPath& path);
    void OnUnitRemoved(const QString& id, const QDBusObjectPath& path);
    void OnJobRemoved(const QDBusObjectPath& job, const QString& result);
    struct Unit {
        ServiceInfo info;
        QString path;  // empty while systemd has not loaded it
        QString activeState;
        QString freezerState;
        QString loadState;
    };
    struct Job {
        QString name;
        ServiceAction action;
    };

    QDBusMessage ManagerCall(const QString& method) const;
    void Attach(const QDBusConnection& bus);
    void OnBusLost();

    void OnUnitsListed(const QDBusMessage& reply);
    void OnUnitFilesListed(const QDBusMessage& reply);
    void FetchUnit(const QString& path);
    void ApplyProperties(Unit& unit, const QVariantMap& properties) const;
    void ReadUnitFiles(std::vector<std::pair<QString, std::string>> files);  // (id, path)
    void Settle();
    void Publish(const QString& id);
    void ForgetUnit(const QString& id, const QString& path);
    void FinishJob(const QString& jobPath, const QString& result);
    void ReportFailure(const Job& job, const QString& reason);
    void OnJobCallAnswered(const QString& name, ServiceAction action, const QDBusMessage& reply);
    // `answered` gets whether the call was refused for want of authorisation.
    void SendJob(const QString& name, ServiceAction action, bool interactive,
                 std::function<void(bool refused)> answered);

    QDBusConnection m_bus;
    DBusCallQueue m_calls;             // every call goes through it: the bus limits those in flight
    std::map<QString, Unit> m_units;   // by unit id ("cron.service")
    QHash<QString, QString> m_byPath;  // object path -> unit id
    QHash<QString, Job> m_jobs;        // job object path -> what it does
    QHash<QString, QString> m_earlyResults;  // jobs that ended before their call returned
    std::uint64_t m_generation = 0;          // replies of an older listing are dropped
    int m_nPending = 0;                      // replies the listing still waits for
    int m_nJobCalls = 0;                     // job calls whose answer has not come yet
    bool m_bListed = false;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;   // systemd restarting on its bus
    std::unique_ptr<SystemBusConnector> m_connector;  // none on a bus given from outside
    QThreadPool m_reader;                             // last member: joined before the others go
};

}  // namespace kestrin::platform

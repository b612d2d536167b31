#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Service states, numbered as the service lists show them.
enum ServiceState : int {
    kServiceStateOther = 0,  // a state without a number here
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
    kServiceContinuePending = 5,
    kServicePausePending = 6,
    kServicePaused = 7,
    kServiceStateUnread = -2,  // no service manager runs that could say
};

enum ServiceStartType : int {
    kServiceBootStart = 0,
    kServiceSystemStart = 1,
    kServiceAutoStart = 2,
    kServiceDemandStart = 3,
    kServiceDisabled = 4,
    kServiceStartTypeUnknown = -1,
};

struct ServiceInfo {
    std::string name;         // the service's key name ("cron")
    std::string description;  // its display name, UTF-8 (may hold bytes that are not)
    std::uint32_t pid = 0;    // the manager's current main process; 0 when none
    int state = kServiceStopped;
    int startType = kServiceStartTypeUnknown;
    std::string binaryPath;  // the command that starts it, arguments joined by blanks
};

enum class ServiceAction { kStart, kStop, kRestart };

// The services of the machine, kept current. All signals arrive on the thread
// that created the source; its reads and calls never block that thread.
class ServiceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ServiceSource() override = default;

    // Starts reading; `listed` follows (again after a full re-read).
    virtual void Refresh() = 0;
    // Whether Start, Stop and Restart can work here.
    virtual bool CanControl() const = 0;
    // Whether the services' states are known: not without a running manager.
    virtual bool KnowsStates() const { return true; }
    // Asks the manager to start, stop or restart a service by name;
    // `actionFinished` follows once its job has ended.
    virtual void Control(const QString& name, ServiceAction action) = 0;
    // The same for many services at once; `actionFinished` follows for each.
    virtual void ControlAll(const QStringList& names, ServiceAction action) {
        for (const QString& name : names)
            Control(name, action);
    }

signals:
    // Every service, sorted by name; replaces what was known.
    void listed(const std::vector<kestrin::platform::ServiceInfo>& services);
    // A service appeared or one of its facts changed.
    void changed(const kestrin::platform::ServiceInfo& service);
    void removed(const QString& name);
    // The manager could not be read; the text says why.
    void failed(const QString& message);
    // `error` is empty when the job succeeded, else the reason it did not.
    void actionFinished(const QString& name, kestrin::platform::ServiceAction action,
                        const QString& error);
};

// systemd over the system bus where it runs, else the unit files on disk.
std::unique_ptr<ServiceSource> CreateServiceSource(const SysPaths& paths = {});

}  // namespace kestrin::platform

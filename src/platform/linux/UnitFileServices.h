#pragma once

#include <QFileSystemWatcher>
#include <QThreadPool>
#include <QTimer>

#include "platform/Services.h"
#include "platform/linux/UnitFiles.h"

namespace kestrin::platform {

// The services as the unit files describe them, for a machine where systemd
// is not running: their states unknown, read again when a unit directory changes.
class UnitFileServices : public ServiceSource {
    Q_OBJECT
public:
    explicit UnitFileServices(std::vector<units::UnitDir> dirs, QObject* parent = nullptr);
    ~UnitFileServices() override;

    void Refresh() override;
    bool CanControl() const override { return false; }
    bool KnowsStates() const override { return false; }
    void Control(const QString& name, ServiceAction action) override;

private:
    void OnRead(std::vector<ServiceInfo>& services, const QStringList& watched);

    std::vector<units::UnitDir> m_dirs;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    bool m_bReading = false;
    bool m_bReadAgain = false;
    QThreadPool m_reader;  // last member: joined before the others go
};

}  // namespace kestrin::platform

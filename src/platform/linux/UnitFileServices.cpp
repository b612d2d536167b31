#include "platform/linux/UnitFileServices.h"

#include <QDir>

namespace kestrin::platform {

namespace {

// The unit directories and their *.wants and *.requires folders that exist now.
QStringList WatchedDirs(const std::vector<units::UnitDir>& dirs) {
    QStringList watched;
    for (const units::UnitDir& dir : dirs) {
        const QDir root(QString::fromStdString(dir.path));
        if (!root.exists())
            continue;
        watched << root.path();
        for (const QString& sub :
             root.entryList({QStringLiteral("*.wants"), QStringLiteral("*.requires")},
                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            watched << root.filePath(sub);
        }
    }
    return watched;
}

}  // namespace

UnitFileServices::UnitFileServices(std::vector<units::UnitDir> dirs, QObject* parent)
    : ServiceSource(parent), m_dirs(std::move(dirs)) {
    m_reader.setMaxThreadCount(1);
    // A package install changes many files at once: read once it has settled.
    m_settle.setSingleShot(true);
    m_settle.setInterval(300);
    connect(&m_settle, &QTimer::timeout, this, &UnitFileServices::Refresh);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle,
            qOverload<>(&QTimer::start));
}

UnitFileServices::~UnitFileServices() {
    m_reader.waitForDone();
}

void UnitFileServices::Refresh() {
    if (m_bReading) {
        m_bReadAgain = true;
        return;
    }
    m_bReading = true;
    m_reader.start([this, dirs = m_dirs] {
        std::vector<ServiceInfo> services = units::ReadUnitFileServices(dirs);
        QStringList watched = WatchedDirs(dirs);
        QMetaObject::invokeMethod(
            this,
            [this, services = std::move(services), watched = std::move(watched)]() mutable {
                OnRead(services, watched);
            },
            Qt::QueuedConnection);
    });
}

void UnitFileServices::OnRead(std::vector<ServiceInfo>& services, const QStringList& watched) {
    m_bReading = false;
    const QStringList old = m_watcher.directories();
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    if (!watched.isEmpty())
        m_watcher.addPaths(watched);
    emit listed(services);
    if (m_bReadAgain) {
        m_bReadAgain = false;
        Refresh();
    }
}

void UnitFileServices::Control(const QString& name, ServiceAction action) {
    QTimer::singleShot(0, this, [this, name, action] {
        emit actionFinished(name, action, QStringLiteral("The service manager is not running."));
    });
}

}  // namespace kestrin::platform

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrin {

namespace platform {
class DesktopEntries;
}

// A desktop program that shows the system's resource use.
struct MonitorEntry {
    QString program;
    QStringList arguments;
    QString iconName;
};

// The first shown application entry whose categories hold "Monitor" and that
// is not this program's own.
std::optional<MonitorEntry> FindResourceMonitor(const platform::DesktopEntries& entries);

// Starts the program detached, without a shell; false when it could not start.
bool LaunchResourceMonitor(const MonitorEntry& entry);

}  // namespace kestrin

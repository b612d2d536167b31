#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrin {

// A desktop program that shows the system's resource use.
struct MonitorEntry {
    QString program;
    QStringList arguments;
    QString iconName;
};

// The first desktop entry in `dirs` (searched in order, files by name) whose
// categories hold "Monitor" and that is not this program's own.
std::optional<MonitorEntry> FindResourceMonitor(const QStringList& dirs);

// The same over the desktop's application folders.
std::optional<MonitorEntry> FindResourceMonitor();

// Starts the program detached, without a shell; false when it could not start.
bool LaunchResourceMonitor(const MonitorEntry& entry);

}  // namespace kestrin

#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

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

// The graphical system monitor to open: an installed application entry whose
// categories hold "Monitor", shown in menus and on the current desktops, that
// runs without a terminal and is not this program's own. One that belongs to
// the current desktop (named in its OnlyShowIn or categories; desktops listed
// earlier first) wins; otherwise the first in the entries' order.
std::optional<MonitorEntry> FindResourceMonitor(const platform::DesktopEntries& entries,
                                                const std::vector<std::string>& currentDesktops);

// Starts the program detached, without a shell; false when it could not start.
bool LaunchResourceMonitor(const MonitorEntry& entry);

}  // namespace kestrin

#include "performance/ResourceMonitorLauncher.h"

#include <algorithm>

#include "platform/DesktopEntries.h"
#include "platform/Launcher.h"

namespace kestrin {

std::optional<MonitorEntry> FindResourceMonitor(const platform::DesktopEntries& entries) {
    for (const platform::DesktopEntry& entry : entries.Entries()) {
        if (entry.noDisplay || QString::fromStdString(entry.id).startsWith(QLatin1String("kestrin"),
                                                                           Qt::CaseInsensitive)) {
            continue;
        }
        const auto& categories = entry.categories;
        if (std::find(categories.begin(), categories.end(), "Monitor") == categories.end()) {
            continue;
        }
        const std::vector<std::string> command = platform::ExecCommand(entry);
        if (command.empty())
            continue;
        MonitorEntry monitor;
        monitor.program = QString::fromStdString(command.front());
        for (auto it = command.begin() + 1; it != command.end(); ++it) {
            monitor.arguments << QString::fromStdString(*it);
        }
        monitor.iconName = QString::fromStdString(entry.icon);
        return monitor;
    }
    return std::nullopt;
}

bool LaunchResourceMonitor(const MonitorEntry& entry) {
    return platform::LaunchDetached(entry.program, entry.arguments).isEmpty();
}

}  // namespace kestrin

/*
 * Picks a service manager from the installed desktop entries by trying the known ids in list
 * order, so an earlier id wins even when a later one's entry comes first among the entries. The
 * entry's Exec command is split into the program and its arguments, and the entry's icon name is
 * kept with them.
 */
#include "services/ServiceManagerLauncher.h"

#include <string_view>

#include "platform/DesktopEntries.h"

namespace kestrin {

namespace {

// Desktop-entry ids of programs that list, start and stop system services.
constexpr std::string_view kKnownManagers[] = {
    "org.kde.systemdgenie.desktop",
    "systemadm.desktop",
    "org.cockpit_project.CockpitClient.desktop",
    "stacer.desktop",
    "bum.desktop",
};

}  // namespace

std::optional<ServiceManagerEntry> FindServiceManager(const platform::DesktopEntries& entries) {
    for (std::string_view id : kKnownManagers) {
        for (const platform::DesktopEntry& entry : entries.Entries()) {
            if (entry.id != id)
                continue;
            const std::vector<std::string> command = platform::ExecCommand(entry);
            // An entry with an empty command ends the search for this id only; later entries with
            // the same id are not tried, and the search goes on with the next id.
            if (command.empty())
                break;
            ServiceManagerEntry manager;
            manager.program = QString::fromStdString(command.front());
            for (auto it = command.begin() + 1; it != command.end(); ++it)
                manager.arguments << QString::fromStdString(*it);
            manager.iconName = QString::fromStdString(entry.icon);
            return manager;
        }
    }
    return std::nullopt;
}

}  // namespace kestrin

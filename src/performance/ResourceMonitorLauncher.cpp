#include "performance/ResourceMonitorLauncher.h"

#include <algorithm>
#include <limits>

#include "platform/DesktopEntries.h"
#include "platform/Launcher.h"

namespace kestrin {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

bool Names(const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return SameName(item, name); });
}

bool ShownOn(const platform::DesktopEntry& entry, const std::vector<std::string>& desktops) {
    const auto named = [&](const std::vector<std::string>& list) {
        return std::any_of(desktops.begin(), desktops.end(),
                           [&](const std::string& desktop) { return Names(list, desktop); });
    };
    if (named(entry.notShowIn))
        return false;
    return entry.onlyShowIn.empty() || named(entry.onlyShowIn);
}

// The position of the first current desktop the entry belongs to; past the end for none.
std::size_t DesktopRank(const platform::DesktopEntry& entry,
                        const std::vector<std::string>& desktops) {
    for (std::size_t rank = 0; rank < desktops.size(); ++rank) {
        if (Names(entry.onlyShowIn, desktops[rank]) || Names(entry.categories, desktops[rank]))
            return rank;
    }
    return desktops.size();
}

bool IsOwn(const platform::DesktopEntry& entry) {
    return QString::fromStdString(entry.id).startsWith(QLatin1String("kestrin"),
                                                       Qt::CaseInsensitive);
}

}  // namespace

std::optional<MonitorEntry> FindResourceMonitor(const platform::DesktopEntries& entries,
                                                const std::vector<std::string>& currentDesktops) {
    const platform::DesktopEntry* best = nullptr;
    std::size_t bestRank = std::numeric_limits<std::size_t>::max();
    for (const platform::DesktopEntry& entry : entries.Entries()) {
        if (entry.noDisplay || entry.terminal || IsOwn(entry) ||
            std::find(entry.categories.begin(), entry.categories.end(), "Monitor") ==
                entry.categories.end() ||
            !ShownOn(entry, currentDesktops) || !entries.IsInstalled(entry)) {
            continue;
        }
        const std::size_t rank = DesktopRank(entry, currentDesktops);
        if (rank < bestRank) {
            best = &entry;
            bestRank = rank;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    const std::vector<std::string> command = platform::ExecCommand(*best);
    if (command.empty())
        return std::nullopt;
    MonitorEntry monitor;
    monitor.program = QString::fromStdString(command.front());
    for (auto it = command.begin() + 1; it != command.end(); ++it)
        monitor.arguments << QString::fromStdString(*it);
    monitor.iconName = QString::fromStdString(best->icon);
    return monitor;
}

bool LaunchResourceMonitor(const MonitorEntry& entry) {
    return platform::LaunchDetached(entry.program, entry.arguments).isEmpty();
}

}  // namespace kestrin

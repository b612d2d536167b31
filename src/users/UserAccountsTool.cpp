/*
 * Finds the desktop's user-account settings page by walking a fixed list of desktop-entry ids in
 * order and taking the first entry that exists, is installed and needs no terminal. Its Exec
 * command is split into a program and arguments, which are later started detached.
 */
#include "users/UserAccountsTool.h"

#include <algorithm>
#include <array>

#include "platform/DesktopEntries.h"
#include "platform/Launcher.h"

namespace kestrin {
namespace {

// The user-account pages of the common desktops. Several are hidden from menus
// (NoDisplay) and still start the right page.
constexpr std::array kKnownEntries = {
    "gnome-users-panel.desktop",        "gnome-user-accounts-panel.desktop",
    "org.gnome.Settings.Users.desktop", "kcm_users.desktop",
    "cinnamon-settings-users.desktop",  "mate-user-admin.desktop",
    "lxqt-admin-user.desktop",          "users.desktop",
    "system-config-users.desktop",
};

}  // namespace

std::optional<UserAccountsTool> FindUserAccountsTool(const platform::DesktopEntries& entries) {
    for (const char* id : kKnownEntries) {
        const auto& all = entries.Entries();
        const auto found = std::find_if(all.begin(), all.end(),
                                        [id](const auto& entry) { return entry.id == id; });
        if (found == all.end() || found->terminal || !entries.IsInstalled(*found))
            continue;
        const std::vector<std::string> command = platform::ExecCommand(*found);
        // An entry whose command yields nothing is passed over, and the search moves on to the
        // next id.
        if (command.empty())
            continue;
        UserAccountsTool tool;
        tool.program = QString::fromStdString(command.front());
        // The first word is the program, and every later word becomes one argument, with no shell
        // in between.
        for (auto it = command.begin() + 1; it != command.end(); ++it)
            tool.arguments << QString::fromStdString(*it);
        return tool;
    }
    return std::nullopt;
}

QString LaunchUserAccountsTool(const UserAccountsTool& tool) {
    return platform::LaunchDetached(tool.program, tool.arguments);
}

}  // namespace kestrin

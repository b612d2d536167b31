#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrin {

namespace platform {
class DesktopEntries;
}

// The desktop's settings page for user accounts, as a program to start.
struct UserAccountsTool {
    QString program;
    QStringList arguments;
};

// The first installed entry of the desktops' known user-account settings, in the
// order of the list of known entries; none when no desktop here has one.
std::optional<UserAccountsTool> FindUserAccountsTool(const platform::DesktopEntries& entries);

// Starts it detached, without a shell; empty on success, else why not.
QString LaunchUserAccountsTool(const UserAccountsTool& tool);

}  // namespace kestrin

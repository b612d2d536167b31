#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrin {

namespace platform {
class DesktopEntries;
}

// An installed desktop program that manages the system's services.
struct ServiceManagerEntry {
    QString program;
    QStringList arguments;
    QString iconName;
};

// The first known service manager among the application entries, by
// desktop-entry id; none when no such program is installed.
std::optional<ServiceManagerEntry> FindServiceManager(const platform::DesktopEntries& entries);

}  // namespace kestrin

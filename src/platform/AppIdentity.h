#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/SysPaths.h"

namespace kestrin::platform {

// The application a process belongs to, as the desktop that started it recorded it
// in the service manager's unit of the process: known without any window.
struct AppIdentity {
    enum class Source : std::uint8_t { Unit, Flatpak, Snap };

    std::string appId;  // desktop entry id without ".desktop", e.g. "org.example.Tool"
    std::string unit;   // the unit the process runs in, as named in its control group
    Source source = Source::Unit;
    // Started for the session rather than by the user (autostart, D-Bus activation): such
    // a process runs in the background unless it shows a window.
    bool background = false;
    // Other readings of a unit name that leaves open whether it names a launcher
    // ("app-gnome-tool-42.scope": "tool" or "gnome-tool"), the less likely last.
    std::vector<std::string> otherIds;
};

// The application unit of a process: the innermost application unit of its control
// group. Empty outside any, and for a process that has gone or cannot be read.
std::optional<AppIdentity> ProcessAppIdentity(std::uint32_t pid, const SysPaths& paths = {});

// Only the name of that unit ("" outside any): one small read, to tell whether a
// process has moved to another unit since its identity was read.
std::string ProcessAppUnit(std::uint32_t pid, const SysPaths& paths = {});

// The desktop entry of the application: the one of its id, else of the first other
// reading that has one. Null when none does.
const DesktopEntry* FindAppEntry(const DesktopEntries& entries, const AppIdentity& identity);

}  // namespace kestrin::platform

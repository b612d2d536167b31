#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppIdentity.h"

// The application units desktops start programs in, read from the control group of a
// process (/proc/PID/cgroup): "app-[<launcher>-]<id>-<random>.scope",
// "app-[<launcher>-]<id>[@<random>].service", Flatpak's "app-flatpak-<id>-<n>.scope",
// Snap's "snap.<name>.<app>-<uuid>.scope" and D-Bus activated "dbus-...service".
namespace kestrin::platform::appunits {

// Control-group paths longer than this name no application: real ones are far shorter
// (each unit name is at most 255 bytes), and a made-up one costs no more than this.
inline constexpr std::size_t kMaxCgroupPath = 8192;

// Undoes the unit-name escapes "\xNN"; an escape that is not two hex digits, or that
// would give a NUL byte, stays as written.
std::string UnescapeUnitName(std::string_view name);

// The application of one unit name; empty for any other unit (session-2.scope,
// user@1000.service, a slice) and for names that fit no form.
std::optional<AppIdentity> ParseAppUnit(std::string_view unit);

// The path that tells the process's units: the unified hierarchy's ("0::/...") when it
// names any unit, else the named systemd hierarchy's ("N:name=systemd:/...") of a
// hybrid layout. Empty when neither names one.
std::optional<std::string_view> SystemdCgroupPath(std::string_view cgroupFile);

// The innermost application unit on a control-group path.
std::optional<AppIdentity> AppIdentityOfPath(std::string_view path);

// Both steps for the text of /proc/PID/cgroup.
std::optional<AppIdentity> AppIdentityOfCgroups(std::string_view cgroupFile);

// The application id a Flatpak sandbox records in its .flatpak-info key file
// ([Application] name=...); empty when it names none.
std::optional<std::string> FlatpakInfoAppId(std::string_view keyFile);

}  // namespace kestrin::platform::appunits

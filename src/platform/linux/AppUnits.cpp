#include "platform/linux/AppUnits.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/TextFile.h"

namespace kestrin::platform::appunits {
namespace {

constexpr std::string_view kAppPrefix = "app-";
constexpr std::string_view kScope = ".scope";
constexpr std::string_view kService = ".service";
constexpr std::string_view kSnapPrefix = "snap.";
constexpr std::string_view kDbusPrefix = "dbus-";
constexpr std::string_view kDeleted = " (deleted)";
constexpr std::size_t kUuidLength = 36;
constexpr std::size_t kMaxFlatpakId = 255;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLowerAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsAlnum(char c) {
    return IsLowerAlnum(c) || (c >= 'A' && c <= 'Z');
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::string Join(const std::vector<std::string_view>& parts, std::size_t from) {
    std::string joined;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from)
            joined += '-';
        joined += parts[i];
    }
    return joined;
}

// A unit of the service manager: its name ends in the suffix of a unit type that owns a
// control group.
bool IsUnitName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kSuffixes = {".slice",  ".scope", ".service",
                                                                  ".socket", ".mount", ".swap"};
    return std::any_of(kSuffixes.begin(), kSuffixes.end(), [name](std::string_view suffix) {
        return name.size() > suffix.size() && name.ends_with(suffix);
    });
}

bool NamesUnit(std::string_view path) {
    for (const std::string_view part : Split(path, '/')) {
        if (IsUnitName(part))
            return true;
    }
    return false;
}

// "8-4-4-4-12" hex digits, as the random part of a Snap scope.
bool IsUuid(std::string_view text) {
    if (text.size() != kUuidLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : HexValue(text[i]) < 0)
            return false;
    }
    return true;
}

// Snap names: lower-case letters, digits and dashes, with "_<key>" for a second
// install of the same snap; app and hook names add capitals.
bool IsSnapName(std::string_view name) {
    const auto key = name.find('_');
    const std::string_view base = name.substr(0, key);
    if (base.empty() ||
        !std::all_of(base.begin(), base.end(), [](char c) { return IsLowerAlnum(c) || c == '-'; }))
        return false;
    if (key == std::string_view::npos)
        return true;
    const std::string_view instance = name.substr(key + 1);
    return !instance.empty() && std::all_of(instance.begin(), instance.end(), IsLowerAlnum);
}

bool IsSnapAppName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return IsAlnum(c) || c == '-'; });
}

// "snap.<name>.<app>-<uuid>.scope" (older: ".<uuid>"), and the hooks' "snap.<name>.hook.<hook>".
std::optional<AppIdentity> ParseSnapUnit(std::string_view unit) {
    std::string_view body =
        unit.substr(kSnapPrefix.size(), unit.size() - kSnapPrefix.size() - kScope.size());
    if (body.size() > kUuidLength + 1) {
        const std::string_view tail = body.substr(body.size() - kUuidLength);
        const char before = body[body.size() - kUuidLength - 1];
        if ((before == '-' || before == '.') && IsUuid(tail))
            body.remove_suffix(kUuidLength + 1);
    }
    const std::vector<std::string_view> parts = Split(body, '.');
    const bool hook = parts.size() == 3 && parts[1] == "hook";
    if ((parts.size() != 2 && !hook) || !IsSnapName(parts[0]) || !IsSnapAppName(parts.back()))
        return std::nullopt;
    // The desktop entries of a snap are "<name>_<app>.desktop", a second install's
    // "<name>+<key>_<app>.desktop"; a hook belongs to the snap's own app.
    std::string name(parts[0]);
    std::replace(name.begin(), name.end(), '_', '+');
    AppIdentity identity;
    identity.appId =
        name + '_' + std::string(hook ? parts[0].substr(0, parts[0].find('_')) : parts[1]);
    identity.unit = std::string(unit);
    identity.source = AppIdentity::Source::Snap;
    identity.background = hook;
    return identity;
}

// D-Bus activation without a unit of the service's own:
// "dbus-<bus connection>-<escaped service name>@<n>.service".
std::optional<AppIdentity> ParseDbusUnit(std::string_view unit) {
    std::string_view body =
        unit.substr(kDbusPrefix.size(), unit.size() - kDbusPrefix.size() - kService.size());
    const auto at = body.find('@');
    if (at == std::string_view::npos || at + 1 == body.size())
        return std::nullopt;  // the broker's own unit, or a template
    body = body.substr(0, at);
    if (body.starts_with(':')) {
        const auto dash = body.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        body.remove_prefix(dash + 1);
    }
    AppIdentity identity;
    identity.appId = UnescapeUnitName(body);
    if (identity.appId.empty())
        return std::nullopt;
    identity.unit = std::string(unit);
    identity.background = true;
    return identity;
}

}  // namespace

std::string UnescapeUnitName(std::string_view name) {
    std::string plain;
    plain.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = HexValue(name[i + 2]);
            const int low = HexValue(name[i + 3]);
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                plain += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        plain += name[i];
    }
    return plain;
}

std::optional<AppIdentity> ParseAppUnit(std::string_view unit) {
    if (unit.size() > kSnapPrefix.size() + kScope.size() && unit.starts_with(kSnapPrefix) &&
        unit.ends_with(kScope)) {
        return ParseSnapUnit(unit);
    }
    if (unit.size() > kDbusPrefix.size() + kService.size() && unit.starts_with(kDbusPrefix) &&
        unit.ends_with(kService)) {
        return ParseDbusUnit(unit);
    }
    if (!unit.starts_with(kAppPrefix))
        return std::nullopt;
    const bool scope = unit.ends_with(kScope);
    if (!scope && !unit.ends_with(kService))
        return std::nullopt;
    const std::size_t suffix = scope ? kScope.size() : kService.size();
    if (unit.size() <= kAppPrefix.size() + suffix)
        return std::nullopt;
    std::string_view body =
        unit.substr(kAppPrefix.size(), unit.size() - kAppPrefix.size() - suffix);

    AppIdentity identity;
    if (scope) {
        // A scope ends in the launcher's random part; a name without one is taken whole.
        if (const auto dash = body.rfind('-'); dash != std::string_view::npos)
            body = body.substr(0, dash);
    } else if (const auto at = body.find('@'); at != std::string_view::npos) {
        const std::string_view instance = body.substr(at + 1);
        if (instance.empty())
            return std::nullopt;  // a template runs nothing
        identity.background = instance == "autostart";
        body = body.substr(0, at);
    }
    // The id's own dashes are escaped, so a plain dash ends the launcher. A launcher has no
    // dots and an id mostly has; where the name leaves it open both readings are kept.
    const std::vector<std::string_view> parts = Split(body, '-');
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part.empty(); }))
        return std::nullopt;
    std::string_view launcher;
    if (parts.size() == 1 || parts[0].find('.') != std::string_view::npos) {
        identity.appId = UnescapeUnitName(Join(parts, 0));
    } else {
        launcher = parts[0];
        identity.appId = UnescapeUnitName(Join(parts, 1));
        identity.otherIds.push_back(UnescapeUnitName(Join(parts, 0)));
    }
    if (launcher == "flatpak") {
        identity.source = AppIdentity::Source::Flatpak;
        identity.otherIds.clear();  // Flatpak ids are always reverse-DNS names
    } else if (launcher == "dbus") {
        identity.background = true;
    }
    identity.unit = std::string(unit);
    return identity;
}

std::optional<std::string_view> SystemdCgroupPath(std::string_view cgroupFile) {
    std::optional<std::string_view> unified;
    std::optional<std::string_view> named;
    for (const std::string_view line : text::SplitLines(cgroupFile)) {
        // "<hierarchy>:<controllers>:<path>"; the path may hold colons itself.
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view hierarchy = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (path.ends_with(kDeleted))
            path.remove_suffix(kDeleted.size());
        if (hierarchy == "0" && controllers.empty()) {
            unified = path;
            continue;
        }
        const std::vector<std::string_view> names = Split(controllers, ',');
        if (std::find(names.begin(), names.end(), "name=systemd") != names.end())
            named = path;
    }
    if (unified && NamesUnit(*unified))
        return unified;
    if (named && NamesUnit(*named))
        return named;
    return std::nullopt;
}

std::optional<AppIdentity> AppIdentityOfPath(std::string_view path) {
    if (path.size() > kMaxCgroupPath)
        return std::nullopt;
    // Innermost first: a scope a program made inside its app unit still belongs to it.
    while (!path.empty()) {
        const auto slash = path.rfind('/');
        const std::string_view part =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (auto identity = ParseAppUnit(part))
            return identity;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
    return std::nullopt;
}

std::optional<AppIdentity> AppIdentityOfCgroups(std::string_view cgroupFile) {
    const auto path = SystemdCgroupPath(cgroupFile);
    return path ? AppIdentityOfPath(*path) : std::nullopt;
}

std::optional<std::string> FlatpakInfoAppId(std::string_view keyFile) {
    bool inApplication = false;
    for (std::string_view line : text::SplitLines(keyFile)) {
        line = text::Trim(line);
        if (line.starts_with('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inApplication || equals == std::string_view::npos ||
            text::Trim(line.substr(0, equals)) != "name") {
            continue;
        }
        const std::string_view id = text::Trim(line.substr(equals + 1));
        const bool valid = !id.empty() && id.size() <= kMaxFlatpakId &&
                           std::all_of(id.begin(), id.end(), [](char c) {
                               return IsAlnum(c) || c == '.' || c == '_' || c == '-';
                           });
        return valid ? std::optional<std::string>(id) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kestrin::platform::appunits

#include "platform/linux/UnitFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace kestrin::platform::units {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".service";

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Cut(std::string_view value) {
    return std::string(value.substr(0, kMaxUnitValue));
}

// The logical lines of a unit file: a line ending in a backslash goes on with
// the next one; comment lines inside a continuation are dropped.
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = TrimBlanks(line);
        if (continuing && (trimmed.starts_with('#') || trimmed.starts_with(';')))
            continue;
        if (!line.empty() && line.back() == '\\') {
            line.remove_suffix(1);
            if (current.size() < kMaxUnitFileBytes)
                current.append(line).push_back(' ');
            continuing = true;
            continue;
        }
        current.append(line);
        lines.push_back(std::move(current));
        current.clear();
        continuing = false;
    }
    if (continuing)
        lines.push_back(std::move(current));
    return lines;
}

// ExecStart's first command: the prefixes "-@:+!" say how to run it, not what.
std::string CommandOf(std::string_view value) {
    value = TrimBlanks(value);
    while (!value.empty() &&
           std::string_view("-@:+!").find(value.front()) != std::string_view::npos)
        value.remove_prefix(1);
    // Several commands are separated by a lone ";".
    if (const auto at = value.find(" ; "); at != std::string_view::npos)
        value = value.substr(0, at);
    return Cut(TrimBlanks(value));
}

// A regular file's first bytes; nothing for a FIFO, device or directory, which
// a read could block on or make no sense of.
std::optional<std::string> ReadRegularFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string buffer(std::min<std::size_t>(st.st_size, kMaxUnitFileBytes), '\0');
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        buffer.resize(filled);
        text = std::move(buffer);
    }
    ::close(fd);
    return text;
}

bool IsServiceName(const std::string& name) {
    return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

std::string Stem(const std::string& name) {
    return name.substr(0, name.size() - kSuffix.size());
}

struct UnitFile {
    bool masked = false;
    UnitFileFacts facts;
};

// The unit file that counts for `name`: the first directory holding it wins.
// Empty when it is an alias of another unit or cannot be read as a file.
std::optional<UnitFile> Resolve(const fs::path& path, const std::string& name) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    if (ec)
        return std::nullopt;
    if (fs::is_symlink(link)) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return std::nullopt;
        if (target == "/dev/null")
            return UnitFile{true, {}};
        if (target.filename().string() != name)
            return std::nullopt;  // an alias: the unit is listed under its own name
    } else if (!fs::is_regular_file(link)) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadRegularFile(path);
    if (!text)
        return UnitFile{};  // listed, though it tells nothing
    if (text->empty())
        return UnitFile{true, {}};  // systemd treats an empty unit file as masked
    return UnitFile{false, ParseUnitFile(*text)};
}

// Names of the units that enablement links want, from <dir>/*.wants and *.requires.
void CollectEnabled(const fs::path& dir, std::set<std::string>& enabled) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string folder = it->path().filename().string();
        if (!folder.ends_with(".wants") && !folder.ends_with(".requires"))
            continue;
        // A wants folder that is itself a link is not followed: it could loop.
        std::error_code statEc;
        if (!fs::is_directory(it->symlink_status(statEc)) || statEc)
            continue;
        std::error_code inner;
        for (fs::directory_iterator link(it->path(), inner), last; !inner && link != last;
             link.increment(inner)) {
            const std::string name = link->path().filename().string();
            if (IsServiceName(name))
                enabled.insert(name);
        }
    }
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

std::vector<UnitDir> SystemUnitDirs(const SysPaths& paths) {
    std::vector<UnitDir> dirs = {{paths.etc + "/systemd/system", true},
                                 {paths.run + "/systemd/system", true},
                                 {paths.usrLib + "/systemd/system", false}};
    // With /usr merged, /lib is /usr/lib: list it once.
    std::error_code ec;
    const fs::path lib = paths.lib + "/systemd/system";
    if (!fs::equivalent(lib, dirs.back().path, ec) || ec)
        dirs.push_back({lib.string(), false});
    return dirs;
}

UnitFileFacts ParseUnitFile(std::string_view text) {
    UnitFileFacts facts;
    std::string section;
    bool haveExec = false;
    for (const std::string& raw : LogicalLines(text)) {
        const std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.starts_with('#') || line.starts_with(';'))
            continue;
        if (line.starts_with('[')) {
            const auto close = line.find(']');
            section = close == std::string_view::npos ? std::string()
                                                      : std::string(line.substr(1, close - 1));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        if (section == "Unit" && key == "Description") {
            facts.description = Cut(value);
        } else if (section == "Service" && key == "ExecStart") {
            if (value.empty()) {
                facts.execStart.clear();
                haveExec = false;
            } else if (!haveExec) {
                facts.execStart = CommandOf(value);
                haveExec = true;
            }
        }
    }
    return facts;
}

UnitFileFacts ReadUnitFileFacts(const std::string& path) {
    const std::optional<std::string> text = ReadRegularFile(path);
    return text ? ParseUnitFile(*text) : UnitFileFacts{};
}

std::vector<ServiceInfo> ReadUnitFileServices(const std::vector<UnitDir>& dirs) {
    std::map<std::string, std::optional<UnitFile>> units;  // by full name; empty = alias
    std::set<std::string> enabled;
    for (const UnitDir& dir : dirs) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(dir.path, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        for (const fs::path& entry : entries) {
            const std::string name = entry.filename().string();
            if (!IsServiceName(name) || name.find("@.") != std::string::npos)
                continue;
            if (!units.contains(name))
                units.emplace(name, Resolve(entry, name));
        }
        if (dir.enablement)
            CollectEnabled(dir.path, enabled);
    }

    // Enabled instances of a template ("getty@tty1.service" from "getty@.service").
    for (const std::string& name : enabled) {
        const auto at = name.find('@');
        if (at == std::string::npos || units.contains(name))
            continue;
        const std::string instance = name.substr(at + 1, name.size() - kSuffix.size() - at - 1);
        if (instance.empty())
            continue;
        const std::string templ = name.substr(0, at + 1) + std::string(kSuffix);
        for (const UnitDir& dir : dirs) {
            if (std::optional<UnitFile> file = Resolve(fs::path(dir.path) / templ, templ)) {
                file->facts.description = ReplaceAll(file->facts.description, "%i", instance);
                file->facts.description = ReplaceAll(file->facts.description, "%I", instance);
                units.emplace(name, std::move(file));
                break;
            }
        }
    }

    std::vector<ServiceInfo> services;
    for (auto& [name, file] : units) {
        if (!file)
            continue;
        ServiceInfo info;
        info.name = Stem(name);
        info.description = std::move(file->facts.description);
        info.binaryPath = std::move(file->facts.execStart);
        // Without a running manager nobody can tell whether it runs.
        info.state = kServiceStateUnread;
        info.startType = file->masked             ? kServiceDisabled
                         : enabled.contains(name) ? kServiceAutoStart
                                                  : kServiceDemandStart;
        services.push_back(std::move(info));
    }
    // By name, not by file name: "a-b.service" sorts before "a.service".
    std::sort(services.begin(), services.end(),
              [](const ServiceInfo& a, const ServiceInfo& b) { return a.name < b.name; });
    return services;
}

}  // namespace kestrin::platform::units

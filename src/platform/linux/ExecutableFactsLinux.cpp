/*
 * Finds which dpkg package installed a given absolute file, along with that package's version, and
 * reads the boot time from the proc root's stat file. PackageOfFile tests the path and its
 * merged-/usr spelling against each *.list file in the dpkg info directory. It stops at the first
 * list naming the file, strips any ":arch" suffix from the package name, and only then reads the
 * Version from the dpkg status file. An empty version means the status file had no matching
 * stanza.
 */
#include <dirent.h>

#include <string_view>
#include <vector>

#include "platform/ExecutableFacts.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

// The file's path and, where /usr is merged, its other spelling.
std::vector<std::string> Spellings(const std::string& path) {
    std::vector<std::string> spellings = {path};
    // For example, "/bin/ls" also yields "/usr/bin/ls", and "/usr/sbin/x" also yields "/sbin/x".
    // "/lib64/" paths do not match "/lib/", because the prefix includes the trailing slash.
    for (const std::string_view top : {"/bin/", "/sbin/", "/lib/", "/lib64/"}) {
        if (path.starts_with(top))
            spellings.push_back("/usr" + path);
        if (path.starts_with(std::string("/usr") + std::string(top)))
            spellings.push_back(path.substr(4));
    }
    return spellings;
}

bool ListsFile(std::string_view list, const std::vector<std::string>& spellings) {
    // Lines must equal a spelling exactly; nothing is trimmed.
    for (const std::string_view line : text::SplitLines(list)) {
        for (const std::string& spelling : spellings) {
            if (line == spelling)
                return true;
        }
    }
    return false;
}

std::string VersionOf(const std::string& statusFile, std::string_view package) {
    const auto status = text::ReadSmallFile(statusFile, 64 * 1024 * 1024);
    if (!status)
        return {};
    // Status stanzas are separated by blank lines. A Package line sets inPackage, a blank line
    // clears it, and the first Version inside the matching stanza is returned.
    bool inPackage = false;
    for (const std::string_view line : text::SplitLines(*status)) {
        if (line.empty()) {
            inPackage = false;
        } else if (line.starts_with("Package: ")) {
            inPackage = text::Trim(line.substr(9)) == package;
        } else if (inPackage && line.starts_with("Version: ")) {
            return std::string(text::Trim(line.substr(9)));
        }
    }
    return {};
}

}  // namespace

std::optional<PackageVersion> PackageOfFile(const std::string& path, const SysPaths& paths) {
    // Only absolute paths can match the entries of the list files.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    const std::vector<std::string> spellings = Spellings(path);
    const std::string infoDir = paths.dpkg + "/info";
    DIR* dir = ::opendir(infoDir.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<PackageVersion> found;
    std::string contents;
    // readdir order is unspecified, so when two lists name the same file, which one wins depends
    // on the directory.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.ends_with(".list"))
            continue;
        const std::string file = infoDir + "/" + std::string(name);
        if (!text::ReadFileInto(file.c_str(), contents, 64 * 1024 * 1024) ||
            !ListsFile(contents, spellings))
            continue;
        // Drops ".list" (5 characters), then the architecture: "libc6:amd64.list" becomes "libc6".
        std::string_view package = name.substr(0, name.size() - 5);
        package = package.substr(0, package.find(':'));  // "libc6:amd64"
        found = PackageVersion{std::string(package), {}};
        break;
    }
    ::closedir(dir);
    if (found)
        found->version = VersionOf(paths.dpkg + "/status", found->package);
    return found;
}

std::optional<std::int64_t> BootTimeSeconds(const SysPaths& paths) {
    const auto stat = text::ReadSmallFile(paths.proc + "/stat", 4 * 1024 * 1024);
    if (!stat)
        return std::nullopt;
    for (const std::string_view line : text::SplitLines(*stat)) {
        if (line.starts_with("btime ")) {
            // A btime line whose value fails to parse does not end the search; later lines are
            // still tried.
            if (const auto seconds = text::ParseUint(line.substr(6)))
                return static_cast<std::int64_t>(*seconds);
        }
    }
    return std::nullopt;
}

}  // namespace kestrin::platform

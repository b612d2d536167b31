#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Services.h"
#include "platform/SysPaths.h"

namespace kestrin::platform::units {

// What a unit file says about its service.
struct UnitFileFacts {
    std::string description;  // Description= of [Unit]
    std::string execStart;    // the first command of ExecStart= in [Service], prefixes removed
};

// A unit directory and whether its *.wants and *.requires links are the
// administrator's enablement (they are in /etc and /run, not in the vendor trees).
struct UnitDir {
    std::string path;
    bool enablement = false;
};

// The system unit directories, most important first.
std::vector<UnitDir> SystemUnitDirs(const SysPaths& paths);

// Values longer than this are cut: a description is a line of text.
inline constexpr std::size_t kMaxUnitValue = 4096;
// Unit files are read up to this size; what follows is ignored.
inline constexpr std::size_t kMaxUnitFileBytes = 1024 * 1024;

// Comments, continuation lines and sections as systemd reads them; later
// assignments override earlier ones, an empty ExecStart= clears the list.
UnitFileFacts ParseUnitFile(std::string_view text);

// The facts of one unit file, read through a link; empty when it cannot be read.
UnitFileFacts ReadUnitFileFacts(const std::string& path);

// Every service the unit files describe, sorted by name, all stopped: masked
// (linked to /dev/null or empty) ones disabled, ones wanted by an enablement
// link automatic, the rest manual. Templates are skipped, enabled instances
// of a template listed; an alias (a link under another unit's name) is that
// unit and not listed again. Nothing here follows a link more than once.
std::vector<ServiceInfo> ReadUnitFileServices(const std::vector<UnitDir>& dirs);

}  // namespace kestrin::platform::units

#pragma once

#include <string>

namespace kestrin::platform {

// Roots of every file system tree the platform readers look at. Tests point
// them at fixture trees; nothing else in the program names these paths.
struct SysPaths {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string run = "/run";
    std::string etc = "/etc";
    std::string dpkg = "/var/lib/dpkg";
    std::string xdgData = "/usr/share";
    std::string usrLib = "/usr/lib";
    std::string lib = "/lib";  // the same as usrLib where /usr is merged
};

}  // namespace kestrin::platform

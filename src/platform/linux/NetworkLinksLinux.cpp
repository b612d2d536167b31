#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/NetworkLinks.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {
namespace {

constexpr std::uint64_t kArpEther = 1;
constexpr std::uint64_t kBitsPerMegabit = 1'000'000;

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool IsRadio(const std::string& adapter) {
    if (Exists(adapter + "/wireless") || Exists(adapter + "/phy80211")) {
        return true;
    }
    const auto uevent = text::ReadSmallFile(adapter + "/uevent");
    if (!uevent) {
        return false;
    }
    for (const std::string_view line : text::SplitLines(*uevent)) {
        if (line == "DEVTYPE=wlan" || line == "DEVTYPE=wwan") {
            return true;
        }
    }
    return false;
}

// A wired Ethernet adapter of real hardware (virtual ones have no device link).
bool IsEthernetAdapter(const std::string& adapter) {
    return text::ReadUintFile(adapter + "/type") == kArpEther && Exists(adapter + "/device") &&
           !IsRadio(adapter);
}

}  // namespace

EthernetTraffic ReadEthernetTraffic(const SysPaths& paths) {
    EthernetTraffic traffic;
    const std::string root = paths.sys + "/class/net";
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) {
        return traffic;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string adapter = root + "/" + entry->d_name;
        if (!IsEthernetAdapter(adapter)) {
            continue;
        }
        // "-1" (no link) does not parse as a speed.
        const auto speed = text::ReadUintFile(adapter + "/speed");
        const auto received = text::ReadUintFile(adapter + "/statistics/rx_bytes");
        const auto sent = text::ReadUintFile(adapter + "/statistics/tx_bytes");
        if (!speed || *speed == 0 || !received || !sent) {
            continue;
        }
        traffic.capacityBitsPerSecond += *speed * kBitsPerMegabit;
        traffic.bytes += *received + *sent;
    }
    ::closedir(dir);
    return traffic;
}

}  // namespace kestrin::platform

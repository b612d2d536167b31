// Network adapters from /sys/class/net: which are hardware, their names,
// counters and addresses.
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/NetworkLinks.h"
#include "platform/linux/HardwareNames.h"
#include "platform/linux/TextFile.h"
#include "platform/linux/WirelessName.h"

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

// ------------------------------------------------------------------ adapters

namespace kestrin::platform {

namespace {

bool IsWireless(const std::string& adapter) {
    if (Exists(adapter + "/wireless") || Exists(adapter + "/phy80211"))
        return true;
    const auto uevent = text::ReadSmallFile(adapter + "/uevent");
    if (!uevent)
        return false;
    for (const std::string_view line : text::SplitLines(*uevent)) {
        if (line == "DEVTYPE=wlan")
            return true;
    }
    return false;
}

bool IsMobileBroadband(const std::string& adapter) {
    const auto uevent = text::ReadSmallFile(adapter + "/uevent");
    if (!uevent)
        return false;
    for (const std::string_view line : text::SplitLines(*uevent)) {
        if (line == "DEVTYPE=wwan")
            return true;
    }
    return false;
}

std::string Basename(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DriverName(const std::string& adapter) {
    char target[4096];
    const std::string link = adapter + "/device/driver";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    return Basename(std::string(target, static_cast<std::size_t>(n)));
}

}  // namespace

std::vector<std::string> ListInterfaceNames(const SysPaths& paths) {
    std::vector<std::string> names;
    const std::string root = paths.sys + "/class/net";
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<NetworkAdapter> ListNetworkAdapters(const SysPaths& paths) {
    std::vector<NetworkAdapter> adapters;
    try {
        const std::string root = paths.sys + "/class/net";
        for (const std::string& name : ListInterfaceNames(paths)) {
            const std::string dir = root + "/" + name;
            // Real hardware has a device link; loopback, bridges, tunnels, VPNs
            // and veth pairs do not. Wi-Fi is Ethernet-framed too.
            if (text::ReadUintFile(dir + "/type") != kArpEther || !Exists(dir + "/device") ||
                IsMobileBroadband(dir)) {
                continue;
            }
            NetworkAdapter adapter;
            adapter.interfaceName = name;
            adapter.wireless = IsWireless(dir);
            adapter.ifindex = static_cast<int>(text::ReadUintFile(dir + "/ifindex").value_or(0));
            adapter.description = HardwareModelName(dir, paths);
            if (adapter.description.empty()) {
                const std::string driver = DriverName(dir);
                adapter.description =
                    (driver.empty() ? std::string("Network adapter") : driver) + " (" + name + ")";
            }
            adapters.push_back(std::move(adapter));
        }
        std::stable_sort(adapters.begin(), adapters.end(),
                         [](const NetworkAdapter& a, const NetworkAdapter& b) {
                             return a.ifindex != b.ifindex ? a.ifindex < b.ifindex
                                                           : a.interfaceName < b.interfaceName;
                         });
    } catch (...) {
        adapters.clear();
    }
    return adapters;
}

std::optional<AdapterCounters> ReadAdapterCounters(const std::string& interfaceName,
                                                   const SysPaths& paths) {
    const std::string dir = paths.sys + "/class/net/" + interfaceName;
    const auto received = text::ReadUintFile(dir + "/statistics/rx_bytes");
    const auto sent = text::ReadUintFile(dir + "/statistics/tx_bytes");
    if (!received || !sent)
        return std::nullopt;
    AdapterCounters counters{*received, *sent, std::nullopt};
    // "-1" (no link, or a driver that cannot tell) does not parse as a speed.
    if (const auto speed = text::ReadUintFile(dir + "/speed"); speed && *speed > 0)
        counters.linkBitsPerSecond = *speed * kBitsPerMegabit;
    return counters;
}

AdapterAddresses ReadAdapterAddresses(const std::string& interfaceName) {
    AdapterAddresses addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    bool globalV6 = false;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_name == nullptr || interfaceName != a->ifa_name)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET && addresses.ipv4.empty()) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                addresses.ipv4 = text;
        } else if (a->ifa_addr->sa_family == AF_INET6 && !globalV6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            const bool linkLocal = IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
            if ((!linkLocal || addresses.ipv6.empty()) &&
                ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
                addresses.ipv6 = text;
                globalV6 = !linkLocal;
            }
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

WirelessLink ReadWirelessLink(const std::string& interfaceName, const SysPaths& paths) {
    WirelessLink link;
    link.ssid = WirelessNetworkName(interfaceName);
    // "wlan0: 0000   70.  -40.  -256  ..." : status, link quality (of 70),
    // signal level in dBm (older drivers give it as an unsigned byte).
    const auto table = text::ReadSmallFile(paths.proc + "/net/wireless");
    if (!table)
        return link;
    for (const auto line : text::SplitLines(*table)) {
        const auto fields = text::SplitFields(line);
        if (fields.size() < 4 || fields[0] != interfaceName + ":")
            continue;
        const auto number = [](std::string_view field) -> std::optional<long> {
            if (field.ends_with('.'))
                field.remove_suffix(1);
            long value = 0;
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc() || end != field.data() + field.size())
                return std::nullopt;
            return value;
        };
        if (const auto quality = number(fields[2]); quality && *quality >= 0)
            link.qualityPercent = static_cast<int>(std::min<long>(100, *quality * 100 / 70));
        if (auto level = number(fields[3]); level && *level != 0 && *level > -200 && *level < 256) {
            if (*level > 63)
                *level -= 256;
            link.signalDbm = static_cast<int>(*level);
        }
    }
    return link;
}

}  // namespace kestrin::platform

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/SystemUptime.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

std::optional<double> ReadSystemUptimeSeconds(const SysPaths& paths) {
    // "2820.55 5000.00": the first figure is the time since boot.
    const auto contents = text::ReadSmallFile(paths.proc + "/uptime", 4096);
    if (!contents)
        return std::nullopt;
    std::string_view first = *contents;
    first.remove_prefix(std::min(first.size(), first.find_first_not_of(" \t")));
    first = first.substr(0, first.find_first_of(" \t\n"));
    // from_chars reads the kernel's decimal point whatever the user's locale says.
    double seconds = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), seconds);
    if (error != std::errc() || end != first.data() + first.size() || !std::isfinite(seconds) ||
        seconds < 0)
        return std::nullopt;
    return seconds;
}

}  // namespace kestrin::platform

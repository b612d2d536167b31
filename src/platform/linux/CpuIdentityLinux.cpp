#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>

#include "platform/CpuIdentity.h"
#include "platform/CpuTimes.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

// Value of the first "key<tabs> : value" line of /proc/cpuinfo text, as stored.
std::optional<std::string_view> CpuinfoValue(std::string_view cpuinfo, std::string_view key) {
    for (const auto line : text::SplitLines(cpuinfo)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || text::Trim(line.substr(0, colon)) != key) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> ReadCpuinfo(const SysPaths& paths) {
    return text::ReadSmallFile(paths.proc + "/cpuinfo", 16 * 1024 * 1024);
}

std::optional<double> ParseDouble(std::string_view text) {
    text = text::Trim(text);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size() || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

// "0-3,6,8-9" as the numbers it names; empty when malformed.
std::vector<int> ParseCpuList(std::string_view list) {
    std::vector<int> cpus;
    for (auto rest = text::Trim(list); !rest.empty();) {
        const auto comma = rest.find(',');
        const auto part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto dash = part.find('-');
        const auto first = text::ParseUint(part.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : text::ParseUint(part.substr(dash + 1));
        if (!first || !last || *last < *first || *last > 65535)
            return {};
        for (auto cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
}

// "48K", "2M" or a plain byte count.
std::optional<std::uint64_t> ParseCacheSize(std::string_view size) {
    size = text::Trim(size);
    std::uint64_t unit = 1;
    if (size.ends_with('K')) {
        unit = 1024;
    } else if (size.ends_with('M')) {
        unit = 1024 * 1024;
    }
    if (unit != 1)
        size.remove_suffix(1);
    const auto value = text::ParseUint(size);
    if (!value)
        return std::nullopt;
    return *value * unit;
}

std::optional<std::string> ReadTrimmed(const fs::path& path) {
    auto contents = text::ReadSmallFile(path.string());
    if (!contents)
        return std::nullopt;
    return std::string(text::Trim(*contents));
}

int CountNodes(const fs::path& root) {
    int nodes = 0;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.starts_with("node") && text::ParseUint(name.substr(4))) {
            ++nodes;
        }
    }
    return nodes;
}

// Node numbers with their directories, in order.
std::vector<std::pair<std::uint64_t, fs::path>> NodeDirectories(const fs::path& root) {
    std::vector<std::pair<std::uint64_t, fs::path>> nodes;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("node"))
            continue;
        if (const auto number = text::ParseUint(name.substr(4)); number && name.size() > 4)
            nodes.emplace_back(*number, it->path());
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Caches as the processors' cache directories list them: each distinct
// (level, type, sharing set) once.
std::vector<CacheDescriptor> CachesFromSysfs(const fs::path& cpuRoot,
                                             const std::vector<int>& cpus) {
    std::vector<CacheDescriptor> caches;
    std::set<std::tuple<int, std::string, std::string>> seen;
    for (const int cpu : cpus) {
        const fs::path dir = cpuRoot / ("cpu" + std::to_string(cpu)) / "cache";
        for (int index = 0;; ++index) {
            const fs::path entry = dir / ("index" + std::to_string(index));
            const auto level = text::ReadUintFile((entry / "level").string());
            if (!level)
                break;
            const auto size = ReadTrimmed(entry / "size");
            const auto bytes = size ? ParseCacheSize(*size) : std::nullopt;
            if (!bytes)
                continue;
            auto key =
                std::make_tuple(static_cast<int>(*level), ReadTrimmed(entry / "type").value_or(""),
                                ReadTrimmed(entry / "shared_cpu_list").value_or(""));
            if (seen.insert(std::move(key)).second) {
                caches.push_back({static_cast<int>(*level), *bytes});
            }
        }
    }
    return caches;
}

// Without cache directories: the C library's sizes, with one first- and
// second-level cache per core and one third-level cache per package.
std::vector<CacheDescriptor> CachesFromSysconf(int cores, int packages) {
    const auto size = [](int name) { return std::max(0L, ::sysconf(name)); };
    const long l1d = size(_SC_LEVEL1_DCACHE_SIZE);
    const long l1i = size(_SC_LEVEL1_ICACHE_SIZE);
    const long l2 = size(_SC_LEVEL2_CACHE_SIZE);
    const long l3 = size(_SC_LEVEL3_CACHE_SIZE);
    std::vector<CacheDescriptor> caches;
    const auto add = [&caches](int level, long bytes) {
        if (bytes > 0)
            caches.push_back({level, static_cast<std::uint64_t>(bytes)});
    };
    for (int core = 0; core < cores; ++core) {
        add(1, l1d);
        add(1, l1i);
        add(2, l2);
    }
    for (int package = 0; package < packages; ++package)
        add(3, l3);
    return caches;
}

}  // namespace

std::optional<std::string> ProcessorName(const SysPaths& paths) {
    try {
        const auto cpuinfo = ReadCpuinfo(paths);
        if (!cpuinfo)
            return std::nullopt;
        for (const char* key : {"model name", "Model name", "Processor", "cpu model", "Hardware"}) {
            if (const auto value = CpuinfoValue(*cpuinfo, key))
                return std::string(*value);
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ProcessorTopology> ReadProcessorTopology(const SysPaths& paths) {
    try {
        const fs::path cpuRoot = fs::path(paths.sys) / "devices/system/cpu";
        const auto online = text::ReadSmallFile((cpuRoot / "online").string());
        const std::vector<int> cpus = online ? ParseCpuList(*online) : std::vector<int>{};
        if (cpus.empty())
            return std::nullopt;

        std::set<std::uint64_t> packages;
        std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> cores;
        for (const int cpu : cpus) {
            const fs::path topology = cpuRoot / ("cpu" + std::to_string(cpu)) / "topology";
            const auto read = [&topology](const char* name) {
                return text::ReadUintFile((topology / name).string()).value_or(0);
            };
            const auto package = read("physical_package_id");
            packages.insert(package);
            cores.insert({package, read("die_id"), read("core_id")});
        }
        ProcessorTopology result;
        result.logicalProcessors = static_cast<int>(cpus.size());
        result.packages = static_cast<int>(packages.size());
        result.cores = static_cast<int>(cores.size());
        result.numaNodes = CountNodes(fs::path(paths.sys) / "devices/system/node");
        result.caches = CachesFromSysfs(cpuRoot, cpus);
        if (result.caches.empty())
            result.caches = CachesFromSysconf(result.cores, result.packages);
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<std::vector<int>> NumaNodeProcessors(const SysPaths& paths) {
    std::vector<std::vector<int>> nodes;
    for (const auto& [number, directory] :
         NodeDirectories(fs::path(paths.sys) / "devices/system/node")) {
        const auto list = ReadTrimmed(directory / "cpulist");
        nodes.push_back(list ? ParseCpuList(*list) : std::vector<int>{});
    }
    return nodes;
}

int OnlineProcessorCount() {
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

std::optional<double> MaximumClockMHz(const SysPaths& paths) {
    const auto kHz =
        text::ReadUintFile(paths.sys + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!kHz || *kHz == 0)
        return std::nullopt;
    return static_cast<double>(*kHz) / 1000.0;
}

std::optional<double> CurrentClockMHz(const SysPaths& paths) {
    try {
        const auto kHz =
            text::ReadUintFile(paths.sys + "/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
        if (kHz && *kHz > 0)
            return static_cast<double>(*kHz) / 1000.0;
        const auto cpuinfo = ReadCpuinfo(paths);
        const auto mhz = cpuinfo ? CpuinfoValue(*cpuinfo, "cpu MHz") : std::nullopt;
        return mhz ? ParseDouble(*mhz) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

Virtualization ReadVirtualization(const SysPaths& paths) {
    try {
        const auto cpuinfo = ReadCpuinfo(paths);
        const auto flags = cpuinfo ? CpuinfoValue(*cpuinfo, "flags") : std::nullopt;
        if (!flags)
            return Virtualization::Unknown;
        const auto words = text::SplitFields(*flags);
        const auto has = [&words](std::string_view flag) {
            return std::find(words.begin(), words.end(), flag) != words.end();
        };
        if (has("vmx") || has("svm"))
            return Virtualization::Enabled;
        if (has("hypervisor"))
            return Virtualization::VirtualMachine;
        return Virtualization::NotCapable;
    } catch (...) {
        return Virtualization::Unknown;
    }
}

}  // namespace kestrin::platform

/*
 * Reports two sizes of system memory. One is the usable total the kernel reports, the MemTotal
 * line of /proc/meminfo converted from kB to bytes. The other is the installed size, taken from
 * sysfs as the number of online memory blocks times the block size. Each returns nullopt when its
 * source is missing, when it reads zero, when the product would not fit in 64 bits, or when
 * anything throws.
 */
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/SystemMemory.h"
#include "platform/linux/Meminfo.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Matches "memory" followed by one or more digits only: "memory12" matches, while "memory" and
// "memory_x" do not.
bool IsMemoryBlockName(std::string_view name) {
    constexpr std::string_view kPrefix = "memory";
    return name.size() > kPrefix.size() && name.starts_with(kPrefix) &&
           name.find_first_not_of("0123456789", kPrefix.size()) == std::string_view::npos;
}

std::uint64_t CountOnlineBlocks(const fs::path& root) {
    std::uint64_t count = 0;
    std::error_code ec;
    // The error_code overloads end the walk at the first error instead of throwing, and the blocks
    // counted so far are kept.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsMemoryBlockName(it->path().filename().native()) &&
            text::ReadUintFile((it->path() / "online").string()) == 1u) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::optional<std::uint64_t> TotalPhysicalMemoryBytes(const SysPaths& paths) {
    try {
        const auto meminfo = text::ReadSmallFile(paths.proc + "/meminfo");
        const auto kb = meminfo ? MeminfoKB(*meminfo, "MemTotal") : std::nullopt;
        // A kB figure above max/1024 would overflow once multiplied by 1024.
        if (!kb || *kb == 0 || *kb > kMax / 1024) {
            return std::nullopt;
        }
        return *kb * 1024;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> InstalledMemoryKB(const SysPaths& paths) {
    try {
        const fs::path root = fs::path(paths.sys) / "devices/system/memory";
        // Read in base 16, the form in which sysfs gives block_size_bytes.
        const auto blockBytes = text::ReadUintFile((root / "block_size_bytes").string(), 16);
        if (!blockBytes || *blockBytes == 0) {
            return std::nullopt;
        }
        const auto blocks = CountOnlineBlocks(root);
        // Overflow guard for the product. Example: 64 blocks of 0x8000000 bytes (128 MiB) make 8
        // GiB, which is returned as 8388608 kB.
        if (blocks == 0 || blocks > kMax / *blockBytes) {
            return std::nullopt;
        }
        return blocks * *blockBytes / 1024;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kestrin::platform

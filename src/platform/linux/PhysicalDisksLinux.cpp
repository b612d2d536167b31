/*
 * Lists the whole disks found under <sys>/block, sorted with DiskNameLess, and returns an empty
 * list if anything throws. Each entry must first get past a name filter that drops virtual devices
 * and eMMC boot and rpmb areas. It must then have a device link, not be marked hidden, and report
 * a nonzero size.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/PhysicalDisks.h"
#include "platform/linux/DiskNameOrder.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

// Block devices backed by memory, files or other block devices.
bool IsVirtualName(std::string_view name) {
    // Matched by starts_with, so "md" covers md0 and md127, and "sr" covers sr0.
    static constexpr std::array<std::string_view, 7> kPrefixes = {"loop", "ram", "zram", "dm-",
                                                                  "md",   "sr",  "nbd"};
    for (const auto prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    // The boot and replay-protected areas of an eMMC are listed as disks of their own.
    return name.starts_with("mmcblk") && (name.find("boot") != std::string_view::npos ||
                                          name.find("rpmb") != std::string_view::npos);
}

bool IsPhysicalDisk(const fs::path& dir, std::string_view name) {
    if (IsVirtualName(name)) {
        return false;
    }
    std::error_code ec;
    if (!fs::exists(dir / "device", ec)) {
        return false;
    }
    // A missing or unreadable hidden file does not equal 1, so only an explicit 1 hides the disk.
    if (text::ReadUintFile((dir / "hidden").string()) == 1u) {
        return false;
    }
    // An unreadable size counts as 0, so the disk is left out, the same as one whose size reads 0.
    return text::ReadUintFile((dir / "size").string()).value_or(0) > 0;
}

}  // namespace

std::vector<std::string> ListPhysicalDisks(const SysPaths& paths) {
    try {
        std::vector<std::string> disks;
        const fs::path root = fs::path(paths.sys) / "block";
        std::error_code ec;
        // An error opening the directory or moving to the next entry ends the loop quietly,
        // keeping the disks gathered so far.
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (IsPhysicalDisk(it->path(), name)) {
                disks.push_back(std::move(name));
            }
        }
        std::sort(disks.begin(), disks.end(), DiskNameLess);
        return disks;
    } catch (...) {
        return {};
    }
}

}  // namespace kestrin::platform

// Facts of the physical disks: model, sizes, where their file systems are
// mounted, whether they hold the root file system or swap.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/PhysicalDisks.h"
#include "platform/linux/HardwareNames.h"
#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

// A piece of a physical disk: the disk's position and a partition number
// (0 for the whole disk).
using Piece = std::pair<std::size_t, std::uint64_t>;
using Pieces = std::set<Piece>;

std::string ReadTrimmed(const fs::path& file) {
    const auto contents = text::ReadSmallFile(file.string(), 4096);
    return contents ? std::string(text::Trim(*contents)) : std::string();
}

// Mount tables escape blanks, tabs, line breaks and backslashes as octal.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto code = text::ParseUint(field.substr(i + 1, 3), 8);
            if (code && *code < 256) {
                out.push_back(static_cast<char>(*code));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Which pieces of which physical disk every block device name and number stands for.
struct DeviceMap {
    std::map<std::string, Pieces> byName;
    std::map<std::string, Pieces> byNumber;          // "major:minor"
    std::map<std::string, std::string> mapperNames;  // device-mapper name -> "dm-N"

    const Pieces* Find(const std::string& number, std::string_view source) const {
        if (const auto it = byNumber.find(number); it != byNumber.end())
            return &it->second;
        // File systems like btrfs report a number of their own: go by the source.
        if (!source.starts_with("/dev/"))
            return nullptr;
        std::string name(source.substr(5));
        if (name.starts_with("mapper/")) {
            const auto dm = mapperNames.find(name.substr(7));
            if (dm == mapperNames.end())
                return nullptr;
            name = dm->second;
        }
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &it->second;
    }
};

// What a stacked device (dm, md) rests on, followed down to the physical disks.
Pieces ResolveStacked(const fs::path& block, const std::string& name, const DeviceMap& map,
                      int depth) {
    Pieces pieces;
    if (depth > 8)
        return pieces;
    std::error_code ec;
    for (fs::directory_iterator it(block / name / "slaves", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string slave = it->path().filename().string();
        if (const auto known = map.byName.find(slave); known != map.byName.end())
            pieces.insert(known->second.begin(), known->second.end());
        else {
            const Pieces below = ResolveStacked(block, slave, map, depth + 1);
            pieces.insert(below.begin(), below.end());
        }
    }
    return pieces;
}

struct Mount {
    Pieces pieces;
    std::string point;
};

std::vector<Mount> ReadMounts(const SysPaths& paths, const DeviceMap& map) {
    std::vector<Mount> mounts;
    const auto table = text::ReadSmallFile(paths.proc + "/self/mountinfo", 4 * 1024 * 1024);
    if (!table)
        return mounts;
    for (const auto line : text::SplitLines(*table)) {
        const auto fields = text::SplitFields(line);
        if (fields.size() < 5)
            continue;
        std::string_view source;
        for (std::size_t i = 5; i + 2 < fields.size(); ++i) {
            if (fields[i] == "-") {
                source = fields[i + 2];
                break;
            }
        }
        if (const Pieces* pieces = map.Find(std::string(fields[2]), source))
            mounts.push_back({*pieces, Unescape(fields[4])});
    }
    return mounts;
}

// The pieces that hold an active swap area: a partition or device, or the
// file system that holds a swap file.
Pieces SwapPieces(const SysPaths& paths, const DeviceMap& map, const std::vector<Mount>& mounts) {
    Pieces pieces;
    const auto table = text::ReadSmallFile(paths.proc + "/swaps");
    if (!table)
        return pieces;
    bool header = true;
    for (const auto line : text::SplitLines(*table)) {
        if (std::exchange(header, false))
            continue;
        const auto fields = text::SplitFields(line);
        if (fields.size() < 2)
            continue;
        const std::string file = Unescape(fields[0]);
        if (fields[1] == "file") {
            const Mount* holder = nullptr;
            for (const Mount& mount : mounts) {
                const bool inside = file.starts_with(mount.point) &&
                                    (mount.point == "/" || file.size() == mount.point.size() ||
                                     file[mount.point.size()] == '/');
                if (inside && (!holder || mount.point.size() > holder->point.size()))
                    holder = &mount;
            }
            if (holder)
                pieces.insert(holder->pieces.begin(), holder->pieces.end());
        } else if (const Pieces* found = map.Find({}, file)) {
            pieces.insert(found->begin(), found->end());
        }
    }
    return pieces;
}

}  // namespace

std::vector<PhysicalDisk> ReadPhysicalDisks(const SysPaths& paths) {
    try {
        const std::vector<std::string> names = ListPhysicalDisks(paths);
        const fs::path block = fs::path(paths.sys) / "block";
        std::vector<PhysicalDisk> disks(names.size());
        DeviceMap map;
        // Partition sizes, by piece.
        std::map<Piece, std::uint64_t> partitionBytes;
        for (std::size_t i = 0; i < names.size(); ++i) {
            PhysicalDisk& disk = disks[i];
            const fs::path dir = block / names[i];
            disk.name = names[i];
            disk.capacityBytes = text::ReadUintFile((dir / "size").string()).value_or(0) * 512;
            const std::string vendor = ReadTrimmed(dir / "device" / "vendor");
            const std::string model = ReadTrimmed(dir / "device" / "model");
            if (!model.empty()) {
                // NVMe reports an id, SATA disks the bus, not the maker, as their vendor.
                const bool named = !vendor.empty() && !vendor.starts_with("0x") && vendor != "ATA";
                disk.model = named ? vendor + " " + model : model;
            } else {
                disk.model = HardwareModelName(dir.string(), paths);
            }
            if (disk.model.empty())
                disk.model = DevicePath((dir / "device").string());
            if (text::ReadUintFile((dir / "removable").string()) == 1u)
                disk.media = DiskMedia::Removable;
            else if (text::ReadUintFile((dir / "queue" / "rotational").string()) == 1u)
                disk.media = DiskMedia::Hdd;

            map.byName[names[i]].insert({i, 0});
            map.byNumber[ReadTrimmed(dir / "dev")].insert({i, 0});
            std::error_code ec;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                const auto number = text::ReadUintFile((it->path() / "partition").string());
                if (!number)
                    continue;
                const Piece piece{i, *number};
                const std::string part = it->path().filename().string();
                map.byName[part].insert(piece);
                map.byNumber[ReadTrimmed(it->path() / "dev")].insert(piece);
                partitionBytes[piece] =
                    text::ReadUintFile((it->path() / "size").string()).value_or(0) * 512;
            }
        }
        map.byNumber.erase(std::string());
        // Device mapper and md devices stand for the pieces below them, which
        // are in use whether or not what is on top is mounted.
        Pieces used;
        std::error_code ec;
        for (fs::directory_iterator it(block, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (map.byName.contains(name))
                continue;
            const Pieces pieces = ResolveStacked(block, name, map, 0);
            if (pieces.empty())
                continue;
            map.byName[name] = pieces;
            used.insert(pieces.begin(), pieces.end());
            if (const std::string dev = ReadTrimmed(it->path() / "dev"); !dev.empty())
                map.byNumber[dev] = pieces;
            if (const std::string dmName = ReadTrimmed(it->path() / "dm" / "name"); !dmName.empty())
                map.mapperNames[dmName] = name;
        }

        const std::vector<Mount> mounts = ReadMounts(paths, map);
        const Pieces swaps = SwapPieces(paths, map, mounts);
        // The shortest mount point of each piece; the disk itself counts as a
        // piece in use when it carries a file system or swap of its own.
        std::map<Piece, std::string> shortest;
        for (const Mount& mount : mounts) {
            for (const Piece& piece : mount.pieces) {
                used.insert(piece);
                auto [at, added] = shortest.emplace(piece, mount.point);
                if (!added &&
                    (mount.point.size() < at->second.size() ||
                     (mount.point.size() == at->second.size() && mount.point < at->second)))
                    at->second = mount.point;
                if (mount.point == "/")
                    disks[piece.first].systemDisk = true;
            }
        }
        for (const Piece& piece : swaps) {
            disks[piece.first].pageFile = true;
            used.insert(piece);
        }
        for (const auto& [piece, point] : shortest) {
            auto& points = disks[piece.first].mountPoints;
            if (std::find(points.begin(), points.end(), point) == points.end())
                points.push_back(point);
        }
        for (std::size_t i = 0; i < disks.size(); ++i) {
            bool hasPartitions = false;
            for (const auto& [piece, bytes] : partitionBytes) {
                if (piece.first == i) {
                    hasPartitions = true;
                    disks[i].formattedBytes += bytes;
                }
            }
            if (!hasPartitions && used.contains({i, 0}))
                disks[i].formattedBytes = disks[i].capacityBytes;
        }
        return disks;
    } catch (...) {
        return {};
    }
}

}  // namespace kestrin::platform

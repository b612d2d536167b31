#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FixtureTree.h"

namespace kestrin::platform::test {

struct PartitionSpec {
    std::string name;  // "sda1"
    std::uint64_t number = 1;
    std::string dev;  // "8:1"
    std::uint64_t sectors = 0;
};

struct DiskSpec {
    std::string name;  // "sda"
    std::string dev;   // "8:0"
    std::uint64_t sectors = 0;
    std::vector<PartitionSpec> partitions;
    std::string vendor;  // device/vendor, none when empty
    std::string model;   // device/model, none when empty
    bool removable = false;
    bool rotational = false;
};

// A disk under /sys/block, its device directory under /sys/devices.
void AddDisk(const FixtureTree& tree, const DiskSpec& disk);
// A device-mapper or md device resting on `slaves` (names of disks or partitions).
void AddStacked(const FixtureTree& tree, const std::string& name, const std::string& dev,
                const std::vector<std::string>& slaves, const std::string& mapperName = {});

// A /proc/diskstats line with the given totals, in the kernel's layout.
std::string DiskstatsLine(const std::string& name, std::uint64_t sectorsRead,
                          std::uint64_t sectorsWritten, std::uint64_t busyMs = 0,
                          std::uint64_t ios = 0, std::uint64_t waitMs = 0);

enum class AdapterKind { Wired, Wireless, Virtual, MobileBroadband };

// An interface under /sys/class/net; hardware ones get a device directory.
void AddAdapter(const FixtureTree& tree, const std::string& name, int ifindex, AdapterKind kind,
                std::uint64_t rx = 0, std::uint64_t tx = 0, const std::string& type = "1",
                const std::string& speed = "1000");
void SetAdapterBytes(const FixtureTree& tree, const std::string& name, std::uint64_t rx,
                     std::uint64_t tx);

}  // namespace kestrin::platform::test

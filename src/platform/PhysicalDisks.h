#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// Names of the machine's physical disks ("sda", "nvme0n1"), Disk 0 first.
// Virtual, hidden and empty devices are left out; empty when none can be read.
std::vector<std::string> ListPhysicalDisks(const SysPaths& paths = {});

enum class DiskMedia : std::uint8_t { Ssd, Hdd, Removable };

// What the Performance tab shows of one physical disk, gathered once per
// change of the machine's disks.
struct PhysicalDisk {
    std::string name;   // kernel name, the key of its counters
    std::string model;  // vendor and model, else the device's path
    std::uint64_t capacityBytes = 0;
    std::uint64_t formattedBytes = 0;  // its partitions, or itself when it holds a file system
    // The shortest mount point of each partition that has one, in partition
    // order; what is mounted through device mapper or md counts for the disks below.
    std::vector<std::string> mountPoints;
    bool systemDisk = false;  // holds the root file system
    bool pageFile = false;    // holds an active swap area (partition or file)
    DiskMedia media = DiskMedia::Ssd;
};

// The physical disks in the order of ListPhysicalDisks, with their facts.
std::vector<PhysicalDisk> ReadPhysicalDisks(const SysPaths& paths = {});

}  // namespace kestrin::platform

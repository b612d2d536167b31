#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceFixtures.h"
#include "platform/PhysicalDisks.h"

namespace kestrin::platform {
namespace {

using test::AddDisk;
using test::AddStacked;
using test::DiskSpec;
using Points = std::vector<std::string>;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr std::uint64_t kSectorsPerGiB = kGiB / 512;

// mountinfo line: id parent major:minor root mount-point options - type source options
std::string MountLine(const std::string& dev, const std::string& point, const std::string& source,
                      const std::string& type = "ext4") {
    return "30 1 " + dev + " / " + point + " rw,relatime shared:1 - " + type + " " + source +
           " rw\n";
}

const PhysicalDisk* Find(const std::vector<PhysicalDisk>& disks, const std::string& name) {
    for (const PhysicalDisk& disk : disks) {
        if (disk.name == name)
            return &disk;
    }
    return nullptr;
}

// sda: partitions 1 (/boot) and 2 (an LVM volume holding / and a swap volume);
// sdb and sdc: partitions in an md mirror mounted at /home (with a swap file),
// sdb's partition 10 at /data and a bind mount of it deeper down;
// vdb: a file system on the whole disk, under a path with a blank;
// nvme0n1: a model but an id for a vendor, a partition in no use;
// sdd: a removable stick, nothing mounted; sde: rotational, btrfs by source.
class DiskFactsTest : public ::testing::Test {
protected:
    DiskFactsTest() {
        AddDisk(tree,
                {"sda",
                 "8:0",
                 100 * kSectorsPerGiB,
                 {{"sda1", 1, "8:1", 1 * kSectorsPerGiB}, {"sda2", 2, "8:2", 99 * kSectorsPerGiB}},
                 "ATA",
                 "Samsung SSD 870"});
        AddDisk(tree, {"sdb",
                       "8:16",
                       50 * kSectorsPerGiB,
                       {{"sdb1", 1, "8:17", 20 * kSectorsPerGiB},
                        {"sdb10", 10, "259:3", 30 * kSectorsPerGiB}},
                       "ATA",
                       "WDC WD5000",
                       false,
                       true});
        AddDisk(tree, {"sdc",
                       "8:32",
                       20 * kSectorsPerGiB,
                       {{"sdc1", 1, "8:33", 20 * kSectorsPerGiB}},
                       {},
                       {}});
        AddDisk(tree, {"vdb", "254:16", 8 * kSectorsPerGiB, {}, {}, {}});
        AddDisk(tree, {"nvme0n1",
                       "259:0",
                       4 * kSectorsPerGiB,
                       {{"nvme0n1p1", 1, "259:1", 2 * kSectorsPerGiB}},
                       "0x144d",
                       "Samsung SSD 980"});
        AddDisk(tree, {"sdd",
                       "8:48",
                       2 * kSectorsPerGiB,
                       {{"sdd1", 1, "8:49", 2 * kSectorsPerGiB}},
                       "Generic",
                       "Flash Disk",
                       true});
        AddDisk(tree, {"sde",
                       "8:64",
                       3 * kSectorsPerGiB,
                       {{"sde1", 1, "8:65", 3 * kSectorsPerGiB}},
                       {},
                       {},
                       false,
                       true});
        AddStacked(tree, "dm-0", "253:0", {"sda2"}, "vg-root");
        AddStacked(tree, "dm-1", "253:1", {"sda2"}, "vg-swap");
        AddStacked(tree, "md0", "9:0", {"sdb1", "sdc1"});
        tree.MakeDir("sys/block/loop0");  // no device: neither a disk nor stacked
        tree.Write("proc/self/mountinfo",
                   MountLine("0:22", "/proc", "proc", "proc") +
                       MountLine("253:0", "/", "/dev/mapper/vg-root") +
                       MountLine("8:1", "/boot", "/dev/sda1") +
                       MountLine("9:0", "/home", "/dev/md0") +
                       MountLine("259:3", "/srv/data/deep", "/dev/sdb10") +
                       MountLine("259:3", "/data", "/dev/sdb10") +
                       MountLine("254:16", "/mnt/my\\040disk", "/dev/vdb") +
                       MountLine("0:55", "/var/lib/btrfs", "/dev/sde1", "btrfs"));
        tree.Write("proc/swaps",
                   "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                   "/dev/dm-1                               partition\t1000\t0\t-2\n"
                   "/home/swap\\040file                      file\t\t1000\t0\t-3\n");
        disks = ReadPhysicalDisks(tree.Paths());
    }

    test::FixtureTree tree;
    std::vector<PhysicalDisk> disks;
};

TEST_F(DiskFactsTest, MountPointsOfPartitionsAndOfWhatIsStackedOnThem) {
    ASSERT_EQ(disks.size(), 7u);
    const std::pair<const char*, Points> expected[] = {
        {"sda", {"/boot", "/"}},      // partition order: 1 then 2
        {"sdb", {"/home", "/data"}},  // partition 10 parsed whole; its shortest mount point
        {"sdc", {"/home"}},          {"vdb", {"/mnt/my disk"}}, {"nvme0n1", {}}, {"sdd", {}},
        {"sde", {"/var/lib/btrfs"}},  // found by its source, not its device number
    };
    for (const auto& [name, points] : expected) {
        const PhysicalDisk* disk = Find(disks, name);
        ASSERT_NE(disk, nullptr) << name;
        EXPECT_EQ(disk->mountPoints, points) << name;
    }
}

TEST_F(DiskFactsTest, SystemDiskPageFileSizesAndMedia) {
    struct Case {
        const char* name;
        bool systemDisk;
        bool pageFile;
        std::uint64_t capacityGiB;
        std::uint64_t formattedGiB;
        DiskMedia media;
        const char* model;
    };
    const Case cases[] = {
        {"sda", true, true, 100, 100, DiskMedia::Ssd, "Samsung SSD 870"},  // swap volume
        {"sdb", false, true, 50, 50, DiskMedia::Hdd, "WDC WD5000"},        // swap file on /home
        {"sdc", false, true, 20, 20, DiskMedia::Ssd, nullptr},
        {"vdb", false, false, 8, 8, DiskMedia::Ssd, nullptr},  // the disk is its own partition
        {"nvme0n1", false, false, 4, 2, DiskMedia::Ssd, "Samsung SSD 980"},
        {"sdd", false, false, 2, 2, DiskMedia::Removable, "Generic Flash Disk"},
        {"sde", false, false, 3, 3, DiskMedia::Hdd, nullptr},
    };
    for (const Case& c : cases) {
        const PhysicalDisk* disk = Find(disks, c.name);
        ASSERT_NE(disk, nullptr) << c.name;
        EXPECT_EQ(disk->systemDisk, c.systemDisk) << c.name;
        EXPECT_EQ(disk->pageFile, c.pageFile) << c.name;
        EXPECT_EQ(disk->capacityBytes, c.capacityGiB * kGiB) << c.name;
        EXPECT_EQ(disk->formattedBytes, c.formattedGiB * kGiB) << c.name;
        EXPECT_EQ(disk->media, c.media) << c.name;
        if (c.model)
            EXPECT_EQ(disk->model, c.model) << c.name;
        else
            EXPECT_FALSE(disk->model.empty()) << c.name;  // the device's path at least
    }
}

TEST(DiskFactsNamesTest, ModelFromThePciIdsOfTheBusDeviceAbove) {
    test::FixtureTree tree;
    // A virtio disk: its device is a virtio node under a PCI function.
    tree.MakeDir("sys/bus/pci");
    tree.MakeDir("sys/bus/virtio");
    tree.MakeDir("sys/devices/pci0000:00/0000:00:02.0/virtio1");
    tree.Write("sys/devices/pci0000:00/0000:00:02.0/vendor", "0x1af4\n");
    tree.Write("sys/devices/pci0000:00/0000:00:02.0/device", "0x1042\n");
    tree.Symlink("../../../bus/pci", "sys/devices/pci0000:00/0000:00:02.0/subsystem");
    tree.Write("sys/devices/pci0000:00/0000:00:02.0/virtio1/vendor", "0x1af4\n");
    tree.Write("sys/devices/pci0000:00/0000:00:02.0/virtio1/device", "0x0002\n");
    tree.Symlink("../../../../bus/virtio", "sys/devices/pci0000:00/0000:00:02.0/virtio1/subsystem");
    tree.Symlink("../../devices/pci0000:00/0000:00:02.0/virtio1", "sys/block/vda/device");
    tree.Write("sys/block/vda/size", "2048\n");
    tree.Write("sys/block/vda/dev", "254:0\n");
    tree.Write("xdgData/misc/pci.ids",
               "# comment\n1af3  Other\n\t1042  Wrong device\n1af4  Red Hat, Inc.\n"
               "\t1041  Virtio 1.0 network device\n\t1042  Virtio 1.0 block device\n"
               "\t\t1af4 1100  A subsystem\n1af5  Next vendor\n");
    const auto disks = ReadPhysicalDisks(tree.Paths());
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].model, "Virtio 1.0 block device");
    EXPECT_EQ(disks[0].capacityBytes, 2048u * 512);
    EXPECT_TRUE(disks[0].mountPoints.empty());  // no mount table at all
    EXPECT_EQ(disks[0].formattedBytes, 0u);

    // Without a name anywhere, the device's path stands in.
    tree.Remove("xdgData/misc/pci.ids");
    EXPECT_EQ(ReadPhysicalDisks(tree.Paths())[0].model, "pci0000:00/0000:00:02.0/virtio1");
}

TEST(DiskFactsNamesTest, NoDisksAtAll) {
    test::FixtureTree tree;
    tree.MakeDir("sys/block");
    tree.Write("proc/self/mountinfo", MountLine("0:30", "/", "overlay", "overlay"));
    EXPECT_TRUE(ReadPhysicalDisks(tree.Paths()).empty());
    test::FixtureTree empty;
    EXPECT_TRUE(ReadPhysicalDisks(empty.Paths()).empty());
}

}  // namespace
}  // namespace kestrin::platform

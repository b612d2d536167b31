#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixtureTree.h"
#include "platform/PhysicalDisks.h"
#include "platform/linux/DiskNameOrder.h"

namespace kestrin::platform {
namespace {

// A /sys/block entry; the device link points at a directory of the fixture.
struct BlockEntry {
    const char* name;
    bool deviceLink = true;
    const char* size = "1000\n";
    const char* hidden = nullptr;
};

void AddBlock(const test::FixtureTree& tree, const BlockEntry& entry) {
    const std::string dir = std::string("sys/block/") + entry.name;
    tree.MakeDir(dir);
    if (entry.deviceLink) {
        tree.MakeDir(std::string("sys/devices/") + entry.name);
        tree.Symlink(std::string("../../devices/") + entry.name, dir + "/device");
    }
    if (entry.size != nullptr) {
        tree.Write(dir + "/size", entry.size);
    }
    if (entry.hidden != nullptr) {
        tree.Write(dir + "/hidden", entry.hidden);
    }
}

TEST(PhysicalDisksTest, ListsOnlyPhysicalDisksInDiskOrder) {
    test::FixtureTree tree;
    const BlockEntry entries[] = {
        // Kept.
        {"sdb"},
        {"sdaa"},
        {"sda"},
        {"vda"},
        {"nvme10n1"},
        {"nvme1n1"},
        {"nvme0n1"},
        {"mmcblk0"},
        {"sdf", true, "1000\n", "0\n"},
        // Virtual by name, even with a device link and a size.
        {"loop0"},
        {"ram0"},
        {"zram0"},
        {"dm-0"},
        {"md127"},
        {"sr0"},
        {"nbd0"},
        {"mmcblk0boot0"},
        {"mmcblk0rpmb"},
        // Hidden, empty, unreadable size, no device link.
        {"sdc", true, "1000\n", "1\n"},
        {"sdd", true, "0\n"},
        {"sdg", true, "x"},
        {"sdh", true, nullptr},
        {"sde", false},
    };
    for (const auto& entry : entries) {
        AddBlock(tree, entry);
    }
    EXPECT_EQ(ListPhysicalDisks(tree.Paths()),
              (std::vector<std::string>{"mmcblk0", "nvme0n1", "nvme1n1", "nvme10n1", "sda", "sdb",
                                        "sdf", "sdaa", "vda"}));
}

TEST(PhysicalDisksTest, NoBlockDirectoryGivesNoDisks) {
    test::FixtureTree tree;
    EXPECT_TRUE(ListPhysicalDisks(tree.Paths()).empty());
}

TEST(PhysicalDisksTest, DiskNameOrder) {
    // Each pair is in order.
    const std::pair<const char*, const char*> ordered[] = {
        {"nvme0n1", "nvme1n1"},  {"nvme1n1", "nvme10n1"}, {"nvme9n1", "nvme10n1"},
        {"nvme0n2", "nvme0n10"}, {"nvme0n10", "nvme1n1"}, {"sda", "sdb"},
        {"sdb", "sdaa"},         {"sdz", "sdaa"},         {"sdaz", "sdba"},
        {"sdzz", "sdaaa"},       {"xvdb", "xvdaa"},       {"vdz", "vdaa"},
        {"mmcblk2", "mmcblk10"}, {"nvme0n1", "sda"},      {"sdzz", "vda"},
    };
    for (const auto& [a, b] : ordered) {
        EXPECT_TRUE(DiskNameLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(DiskNameLess(b, a)) << b << " < " << a;
    }
    EXPECT_FALSE(DiskNameLess("sda", "sda"));
    // Equal in value but different names still order one way only.
    EXPECT_NE(DiskNameLess("nvme01n1", "nvme1n1"), DiskNameLess("nvme1n1", "nvme01n1"));
}

}  // namespace
}  // namespace kestrin::platform

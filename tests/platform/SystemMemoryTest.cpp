#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FixtureTree.h"
#include "platform/SystemMemory.h"

namespace kestrin::platform {
namespace {

struct MeminfoCase {
    const char* contents;
    std::optional<std::uint64_t> bytes;
};

TEST(SystemMemoryTest, TotalPhysicalMemoryComesFromMemTotal) {
    const MeminfoCase cases[] = {
        {"MemTotal:       24683608 kB\nMemFree:        24326900 kB\n", 24683608ull * 1024},
        {"MemFree:  100 kB\nMemTotalX: 7 kB\nMemTotal:\t2048 kB", 2048ull * 1024},
        {"MemTotal:       2468", std::nullopt},  // truncated
        {"MemTotal:       abc kB\n", std::nullopt},
        {"MemTotal:       0 kB\n", std::nullopt},
        {"MemTotal: 18014398509481984 kB\n", std::nullopt},  // bytes overflow 64 bits
        {"MemFree:        24326900 kB\n", std::nullopt},
        {"", std::nullopt},
        {"\x01\xff\n:::\n kB kB kB\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        tree.Write("proc/meminfo", c.contents);
        EXPECT_EQ(TotalPhysicalMemoryBytes(tree.Paths()), c.bytes) << c.contents;
    }
    test::FixtureTree empty;
    EXPECT_EQ(TotalPhysicalMemoryBytes(empty.Paths()), std::nullopt);
}

void WriteBlock(const test::FixtureTree& tree, const std::string& name, const char* online) {
    tree.Write("sys/devices/system/memory/" + name + "/online", online);
}

TEST(SystemMemoryTest, InstalledMemoryCountsOnlineBlocks) {
    test::FixtureTree tree;
    tree.Write("sys/devices/system/memory/block_size_bytes", "8000000\n");
    tree.Write("sys/devices/system/memory/auto_online_blocks", "online\n");
    WriteBlock(tree, "memory0", "1\n");
    WriteBlock(tree, "memory1", "1\n");
    WriteBlock(tree, "memory2", "0\n");
    WriteBlock(tree, "memory10", "1\n");
    WriteBlock(tree, "memory11", "garbage");
    WriteBlock(tree, "memory_tier", "1\n");              // not a block
    tree.MakeDir("sys/devices/system/memory/memory12");  // no online file

    // Three online blocks of 128 MiB.
    EXPECT_EQ(InstalledMemoryKB(tree.Paths()), 3u * 128 * 1024);
}

TEST(SystemMemoryTest, InstalledMemoryIsEmptyWhenUnreadable) {
    const struct {
        const char* blockSize;  // nullptr: no block_size_bytes file
        const char* online;     // nullptr: no memory blocks
    } cases[] = {
        {nullptr, "1"}, {"", "1"}, {"zz", "1"}, {"0", "1"}, {"8000000", nullptr}, {"8000000", "0"},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        tree.MakeDir("sys/devices/system/memory");
        if (c.blockSize != nullptr) {
            tree.Write("sys/devices/system/memory/block_size_bytes", c.blockSize);
        }
        if (c.online != nullptr) {
            WriteBlock(tree, "memory0", c.online);
        }
        EXPECT_EQ(InstalledMemoryKB(tree.Paths()), std::nullopt)
            << (c.blockSize ? c.blockSize : "(none)") << " / " << (c.online ? c.online : "(none)");
    }
}

TEST(SystemMemoryTest, RealMachine) {
    const auto total = TotalPhysicalMemoryBytes();
    ASSERT_TRUE(total.has_value());
    EXPECT_GT(*total, 0u);
    // The kernel keeps some memory for itself, so the visible total never exceeds
    // the online blocks.
    if (const auto installed = InstalledMemoryKB()) {
        EXPECT_GE(*installed, *total / 1024);
    }
}

}  // namespace
}  // namespace kestrin::platform

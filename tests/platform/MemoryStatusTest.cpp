#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "platform/MemoryStatus.h"

namespace kestrin::platform {
namespace {

constexpr const char* kMeminfo =
    "MemTotal:       8000000 kB\n"
    "MemFree:        1000000 kB\n"
    "MemAvailable:   5000000 kB\n"
    "SwapTotal:      2000000 kB\n"
    "Cached:          900000 kB\n"
    "Dirty:              300 kB\n"
    "Writeback:          100 kB\n"
    "SReclaimable:     70000 kB\n"
    "SUnreclaim:       20000 kB\n"
    "KernelStack:       2000 kB\n"
    "PageTables:        3000 kB\n"
    "CommitLimit:    6000000 kB\n"
    "Committed_AS:   4000000 kB\n";

TEST(MemoryStatusTest, MapsMeminfoToTheStatusInBytes) {
    test::FixtureTree tree;
    tree.Write("proc/meminfo", kMeminfo);
    tree.Write("proc/sys/vm/overcommit_memory", "0\n");
    const auto status = ReadMemoryStatus(tree.Paths());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->physicalTotal, 8000000ull * 1024);
    EXPECT_EQ(status->physicalAvailable, 5000000ull * 1024);
    EXPECT_EQ(status->commitTotal, 4000000ull * 1024);
    EXPECT_EQ(status->commitLimit, 10000000ull * 1024);  // memory plus swap
    EXPECT_EQ(status->kernelPaged, 70000ull * 1024);
    EXPECT_EQ(status->kernelNonpaged, 25000ull * 1024);
    EXPECT_EQ(status->modified, 400ull * 1024);
    EXPECT_EQ(status->freeZero, 1000000ull * 1024);
    EXPECT_EQ(status->cached, 900000ull * 1024);

    tree.Write("proc/sys/vm/overcommit_memory", "2\n");  // strict accounting
    EXPECT_EQ(ReadMemoryStatus(tree.Paths())->commitLimit, 6000000ull * 1024);
}

TEST(MemoryStatusTest, NeedsOnlyTheTotal) {
    test::FixtureTree tree;
    tree.Write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 400 kB\n");
    const auto status = ReadMemoryStatus(tree.Paths());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->physicalAvailable, 400u * 1024);  // no MemAvailable: the free pages
    EXPECT_EQ(status->commitTotal, 0u);

    for (const char* broken : {"", "MemFree: 400 kB\n", "MemTotal: lots\n"}) {
        tree.Write("proc/meminfo", broken);
        EXPECT_FALSE(ReadMemoryStatus(tree.Paths())) << broken;
    }
}

}  // namespace
}  // namespace kestrin::platform

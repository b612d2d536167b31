/*
 * Checks how a process's memory, disk and network figures become percentages of the machine's
 * totals. It also checks how each cell shows either that share or the plain figure, and how
 * MachineTotalsOf fills the totals from SystemInfo. Machine() gives the totals most cases share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "procinfo/ResourceShares.h"
#include "ui/SystemInfo.h"

namespace kestrin {
namespace {

constexpr double kGB = 1024.0 * 1024.0 * 1024.0;
constexpr double kMB = 1024.0 * 1024.0;

// 8 GB of memory, disks busy 40 % of the time while moving 10 MB/s, and a 1 Gbps link.
MachineTotals Machine() {
    MachineTotals totals;
    totals.physicalBytes = 8 * kGB;
    totals.diskBusyPercent = 40.0;
    totals.diskBytesPerSecond = 10 * kMB;
    totals.linkBitsPerSecond = 1e9;
    return totals;
}

TEST(ResourceSharesTest, EachResourceIsAShareOfItsOwnMachineTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MachineTotals none;
    MachineTotals idleDisks = Machine();
    idleDisks.diskBytesPerSecond = 0.0;
    // Memory comes in KB: 1,048,576 KB is 1 GB, an eighth of 8 GB. Disk is the process's part of
    // the bytes moved times the busy percent, capped at that percent: 2.5 of 10 MB/s times 40 is
    // 10. Network is bytes times 8 over the link speed: 8e6 of 1e9 bits is 0.8 %. A missing total
    // gives no share.
    const struct {
        const char* name;
        std::optional<double> share;
        std::optional<double> expected;
    } cases[] = {
        {"1 GB of 8 GB", MemorySharePercent(1024.0 * 1024.0, Machine()), 12.5},
        {"no memory", MemorySharePercent(0.0, Machine()), 0.0},
        {"memory not read", MemorySharePercent(nan, Machine()), 0.0},
        {"physical memory unknown", MemorySharePercent(1024.0, none), std::nullopt},
        // The disks were active 40 % of the time and moved 10 MB/s: a process that
        // moved 2.5 MB/s had a quarter of it.
        {"a quarter of the bytes", DiskSharePercent(2.5 * kMB, Machine()), 10.0},
        {"all of it", DiskSharePercent(10 * kMB, Machine()), 40.0},
        {"written ahead of the disks", DiskSharePercent(30 * kMB, Machine()), 40.0},
        {"disks moved nothing", DiskSharePercent(5 * kMB, idleDisks), 0.0},
        {"disks not read", DiskSharePercent(kMB, none), std::nullopt},
        {"1 MB/s of 1 Gbps", NetworkSharePercent(1e6, Machine()), 0.8},
        {"more than the link", NetworkSharePercent(1e9, Machine()), 100.0},
        {"no link speed", NetworkSharePercent(1e6, none), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A share and its expectation must both be present or both absent before their values are
        // compared.
        ASSERT_EQ(c.share.has_value(), c.expected.has_value());
        if (c.expected)
            EXPECT_NEAR(*c.share, *c.expected, 1e-9);
    }
}

TEST(ResourceSharesTest, CellsShowSharesOrTheFiguresAsBefore) {
    const MachineTotals machine = Machine();
    // 123456 KB is 120.6 MB and 1.5 % of 8 GB. 2 MB/s is a fifth of the disks' 10 MB/s, so 8 % of
    // 40. 1.25e7 bytes/s is 1e8 bits, 10 % of the link. With no link speed the cell shows a dash.
    EXPECT_EQ(MemoryCellText(123456.0, false, machine), "120.6 MB");
    EXPECT_EQ(MemoryCellText(123456.0, true, machine), "1.5%");
    EXPECT_EQ(DiskCellText(2097152.0, false, machine), "2.00 MB/s");
    EXPECT_EQ(DiskCellText(2097152.0, true, machine), "8.0%");
    EXPECT_EQ(NetworkCellText(7168.0, false, machine), "7.00 KB/s");
    EXPECT_EQ(NetworkCellText(1.25e7, true, machine), "10.0%");
    EXPECT_EQ(NetworkCellText(1.25e7, true, MachineTotals{}), "-");
}

// Disk and network figures count only once the Performance panel reads the devices.
TEST(ResourceSharesTest, TotalsComeFromTheSystemFigures) {
    SystemInfo info;
    // 4 << 30 bytes is 4 GB. The disk and link figures are set so the false flag can be seen
    // leaving them unset.
    info.m_ullTotalPhys = 4ull << 30;
    info.m_dDiskPercent = 25.0;
    info.m_dDiskBytesPerSecond = 3.0;
    info.m_dLinkBitsPerSecond = 1e8;
    const MachineTotals early = MachineTotalsOf(info, false);
    EXPECT_EQ(early.physicalBytes, 4.0 * kGB);
    EXPECT_FALSE(early.diskBusyPercent);
    EXPECT_FALSE(early.diskBytesPerSecond);
    EXPECT_FALSE(early.linkBitsPerSecond);
    const MachineTotals sampled = MachineTotalsOf(info, true);
    EXPECT_EQ(sampled.diskBusyPercent, 25.0);
    EXPECT_EQ(sampled.diskBytesPerSecond, 3.0);
    EXPECT_EQ(sampled.linkBitsPerSecond, 1e8);
}

}  // namespace
}  // namespace kestrin

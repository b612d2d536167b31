/*
 * Checks how memory status becomes the memory figures and their texts. It parses a /proc/meminfo
 * fixture, derives in-use, modified, standby and percent values, and clamps them at zero. It also
 * formats sizes, committed memory, summaries, cells and memory-module facts. The composition test
 * requires in use, modified, standby and free to add up to the total exactly.
 */
#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "performance/MemoryFigures.h"
#include "platform/MemoryStatus.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
constexpr std::uint64_t kGB = 1024 * kMB;

// /proc/meminfo of a 24 GB machine right after writing 1.5 GB, before the
// kernel wrote it back: 1.6 GB of the cache is dirty.
constexpr const char* kMeminfoAfterLargeWrite =
    "MemTotal:       24683572 kB\n"
    "MemFree:        20508244 kB\n"
    "MemAvailable:   23311740 kB\n"
    "Buffers:            5364 kB\n"
    "Cached:          2964048 kB\n"
    "SwapCached:            0 kB\n"
    "Active(file):     672644 kB\n"
    "Inactive(file):  2284640 kB\n"
    "SwapTotal:             0 kB\n"
    "Dirty:           1657260 kB\n"
    "Writeback:             0 kB\n"
    "AnonPages:        968312 kB\n"
    "Shmem:             12128 kB\n"
    "SReclaimable:     129448 kB\n"
    "SUnreclaim:        32288 kB\n"
    "KernelStack:        2656 kB\n"
    "PageTables:         5440 kB\n"
    "CommitLimit:    12341784 kB\n"
    "Committed_AS:    1079892 kB\n";

TEST(MemoryFiguresTest, DirtyCacheIsCountedOnceAndThePartsMakeTheTotal) {
    platform::test::FixtureTree tree;
    tree.Write("proc/meminfo", kMeminfoAfterLargeWrite);
    const auto status = platform::ReadMemoryStatus(tree.Paths());
    ASSERT_TRUE(status);
    // The total passed in is MemTotal converted from kB to bytes.
    const std::uint64_t total = 24683572ull * 1024;
    const MemoryFigures figures = ComputeMemoryFigures(*status, total);

    // What `free` calls used: total less available.
    EXPECT_EQ(figures.inUseBytes, (24683572ull - 23311740ull) * 1024);
    const auto cells = MemoryCellValues(*status, figures);
    // 24683572 − 23311740 = 1371832 kB, about 1.31 GB, so the first cell reads 1.3 GB.
    EXPECT_EQ(cells[0], "1.3 GB");
    EXPECT_EQ(cells[3], "2.8 GB");  // the kernel's file cache
    // 24683572 kB / 1024^2 is about 23.54 GB, and 1371832 / 24683572 is about 5.56 percent, which
    // rounds to 6%.
    EXPECT_EQ(FormatMemorySummary(figures.inUseBytes, total, figures.percent), "1.3/23.5 GB (6%)");

    // In use, modified, standby and free fill the composition bar exactly.
    EXPECT_EQ(figures.modifiedBytes, 1657260.0 * 1024);
    // The comparison is exact in doubles, not approximate.
    EXPECT_EQ(static_cast<double>(figures.inUseBytes) + figures.modifiedBytes +
                  figures.standbyBytes + static_cast<double>(status->freeZero),
              static_cast<double>(total));
}

TEST(MemoryFiguresTest, NoFigureGoesBelowZero) {
    platform::MemoryStatus status;
    status.physicalTotal = 8 * kGB;
    status.physicalAvailable = 5 * kGB;
    status.freeZero = 1 * kGB;
    status.modified = 6 * kGB;  // more dirty pages than the cache beyond the free pages
    // In use is 8 − 5 = 3 GB; the cache beyond the free pages is 5 − 1 = 4 GB, so modified is
    // capped at 4 GB and standby is left at 0.
    MemoryFigures figures = ComputeMemoryFigures(status, 8 * kGB);
    EXPECT_EQ(figures.inUseBytes, 3 * kGB);
    EXPECT_EQ(figures.modifiedBytes, 4.0 * kGB);
    EXPECT_EQ(figures.standbyBytes, 0.0);
    EXPECT_DOUBLE_EQ(figures.percent, 3.0 / 8 * 100);

    status.freeZero = 10 * kGB;          // more than available
    status.physicalAvailable = 9 * kGB;  // more than the total
    // Here in use (8 − 9) and the cache beyond free (9 − 10) would be negative, so every figure is
    // clamped at 0.
    figures = ComputeMemoryFigures(status, 8 * kGB);
    EXPECT_EQ(figures.inUseBytes, 0u);
    EXPECT_EQ(figures.modifiedBytes, 0.0);
    EXPECT_EQ(figures.standbyBytes, 0.0);

    // A zero total gives zero fraction and percent rather than a division by zero.
    figures = ComputeMemoryFigures(status, 0);  // total unknown
    EXPECT_EQ(figures.fraction, 0.0);
    EXPECT_EQ(figures.percent, 0.0);
}

TEST(MemoryFiguresTest, HardwareReservedIsClampedAtZero) {
    // The first argument is in kB (8*1024*1024 kB is 8 GB) and the second in bytes; the result is
    // their difference, floored at zero when the visible memory reaches or exceeds it.
    EXPECT_EQ(HardwareReservedBytes(8 * 1024 * 1024, 8 * kGB - 128 * kMB), 128 * kMB);
    EXPECT_EQ(HardwareReservedBytes(8 * 1024 * 1024, 8 * kGB), 0u);
    EXPECT_EQ(HardwareReservedBytes(7 * 1024 * 1024, 8 * kGB), 0u);
}

// Below 1024 MB the size stays in MB; from 1024 it is GB, so 3300 / 1024 = 3.22 prints 3.2 GB.
TEST(MemoryFiguresTest, SizesSwitchToGigabytesAt1024MB) {
    const struct {
        double mb;
        const char* text;
    } cases[] = {{3300, "3.2 GB"},
                 {1023.9, "1023.9 MB"},
                 {1024, "1.0 GB"},
                 {1023, "1023.0 MB"},
                 {0, "0.0 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatMbOrGb(c.mb), c.text) << c.mb;
}

TEST(MemoryFiguresTest, CommittedUnitFollowsTheLimitAlone) {
    // Only the limit picks the unit: 16282 MB is at least 1024 MB, so both print in GB (2560/1024
    // = 2.5, 16282/1024 ≈ 15.9), while a 1023 MB limit keeps both in MB even though 2000 MB is
    // larger.
    EXPECT_EQ(FormatCommitted(2560 * kMB, 16282 * kMB), "2.5/15.9 GB");
    EXPECT_EQ(FormatCommitted(2000 * kMB, 1023 * kMB), "2000.0/1023.0 MB");
    EXPECT_EQ(FormatCommitted(512 * kMB, 1024 * kMB), "0.5/1.0 GB");
    EXPECT_EQ(FormatCommitted(0, 0), "0.0/0.0 MB");
}

TEST(MemoryFiguresTest, SummaryAndCells) {
    // The percent is printed rounded: 40.506 gives 41% and 98.7 gives 99%; 1000 GB stays in GB.
    EXPECT_EQ(FormatMemorySummary(3435973837ull, 8482560000ull, 40.506), "3.2/7.9 GB (41%)");
    EXPECT_EQ(FormatMemorySummary(987ull << 30, 1000ull << 30, 98.7), "987.0/1000.0 GB (99%)");

    platform::MemoryStatus status;
    status.physicalAvailable = 2048 * kMB + 5;
    status.commitTotal = 2560 * kMB;
    status.commitLimit = 16282 * kMB;
    status.kernelPaged = 300 * kMB;
    status.kernelNonpaged = 100 * kMB;
    MemoryFigures figures;
    figures.inUseBytes = 1024 * kMB - 1;  // whole megabytes: 1023
    figures.cachedBytes = 1024.0 * kMB;
    const auto cells = MemoryCellValues(status, figures);
    EXPECT_EQ(cells[0], "1023.0 MB");
    // 2048 MB plus 5 bytes prints 2.0 GB; cell 2 comes from the commit fields, 3 from the cached
    // figure, 4 and 5 from the two kernel pools.
    EXPECT_EQ(cells[1], "2.0 GB");
    EXPECT_EQ(cells[2], "2.5/15.9 GB");
    EXPECT_EQ(cells[3], "1.0 GB");
    EXPECT_EQ(cells[4], "300.0 MB");
    EXPECT_EQ(cells[5], "100.0 MB");
    // Default status and figures give zero texts in MB.
    const auto zero = MemoryCellValues({}, {});
    EXPECT_EQ(zero[0], "0.0 MB");
    EXPECT_EQ(zero[2], "0.0/0.0 MB");
}

TEST(MemoryFiguresTest, ModuleFactsLeaveOutWhatTheFirmwareDoesNotTell) {
    MemoryDeviceSummary twoOfFour;
    twoOfFour.type = "DDR4";
    twoOfFour.occupied = 2;
    twoOfFour.slotCount = 4;
    twoOfFour.speedMHz = 3200;
    twoOfFour.formFactor = "SODIMM";
    MemoryDeviceSummary emptySlots;
    emptySlots.slotCount = 2;
    const struct {
        MemoryDeviceSummary modules;
        const char* labels;
        const char* values;
    } cases[] = {
        {twoOfFour, "Speed:\nSlots used:\nForm factor:\nHardware reserved:",
         "3200 MHz\n2 of 4\nSODIMM\n92 MB"},
        {emptySlots, "Slots used:\nHardware reserved:", "0 of 2\n92 MB"},
        {MemoryDeviceSummary{}, "Hardware reserved:", "92 MB"},  // no firmware tables
    };
    // Speed, used slots and form factor appear only when known; used slots appear once slotCount
    // is set even with none occupied, and hardware reserved ends each case's list.
    for (const auto& c : cases) {
        const ModuleFactLines lines = MemoryModuleFacts(c.modules, 92.0);
        EXPECT_EQ(lines.labels, c.labels);
        EXPECT_EQ(lines.values, c.values);
    }
}

}  // namespace
}  // namespace kestrin

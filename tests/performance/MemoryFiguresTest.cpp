#include <gtest/gtest.h>

#include "performance/MemoryFigures.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
constexpr std::uint64_t kGB = 1024 * kMB;

TEST(MemoryFiguresTest, InUseIsUsedLessModifiedAndNeverNegative) {
    platform::MemoryStatus status;
    status.physicalTotal = 8 * kGB;
    status.physicalAvailable = 5 * kGB;
    status.freeZero = 1 * kGB;
    status.modified = 256 * kMB;
    MemoryFigures figures = ComputeMemoryFigures(status, 8 * kGB);
    EXPECT_EQ(figures.inUseBytes, 3 * kGB - 256 * kMB);
    EXPECT_EQ(figures.standbyBytes, 4.0 * kGB);
    EXPECT_EQ(figures.modifiedBytes, 256.0 * kMB);
    EXPECT_DOUBLE_EQ(figures.percent, (3.0 - 0.25) / 8 * 100);

    status.modified = 4 * kGB;  // more than used
    status.freeZero = 6 * kGB;  // more than available
    figures = ComputeMemoryFigures(status, 8 * kGB);
    EXPECT_EQ(figures.inUseBytes, 0u);
    EXPECT_EQ(figures.standbyBytes, 0.0);

    figures = ComputeMemoryFigures(status, 0);  // total unknown
    EXPECT_EQ(figures.fraction, 0.0);
    EXPECT_EQ(figures.percent, 0.0);
}

TEST(MemoryFiguresTest, HardwareReservedIsClampedAtZero) {
    EXPECT_EQ(HardwareReservedBytes(8 * 1024 * 1024, 8 * kGB - 128 * kMB), 128 * kMB);
    EXPECT_EQ(HardwareReservedBytes(8 * 1024 * 1024, 8 * kGB), 0u);
    EXPECT_EQ(HardwareReservedBytes(7 * 1024 * 1024, 8 * kGB), 0u);
}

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
    EXPECT_EQ(FormatCommitted(2560 * kMB, 16282 * kMB), "2.5/15.9 GB");
    EXPECT_EQ(FormatCommitted(2000 * kMB, 1023 * kMB), "2000.0/1023.0 MB");
    EXPECT_EQ(FormatCommitted(512 * kMB, 1024 * kMB), "0.5/1.0 GB");
    EXPECT_EQ(FormatCommitted(0, 0), "0.0/0.0 MB");
}

TEST(MemoryFiguresTest, SummaryAndCells) {
    EXPECT_EQ(FormatMemorySummary(3435973837ull, 8482560000ull, 40.506), "3.2/7.9 GB (40.51%)");

    platform::MemoryStatus status;
    status.physicalAvailable = 2048 * kMB + 5;
    status.commitTotal = 2560 * kMB;
    status.commitLimit = 16282 * kMB;
    status.kernelPaged = 300 * kMB;
    status.kernelNonpaged = 100 * kMB;
    MemoryFigures figures;
    figures.inUseBytes = 1024 * kMB - 1;  // whole megabytes: 1023
    figures.standbyBytes = 1000.0 * kMB;
    figures.modifiedBytes = 24.0 * kMB;
    const auto cells = MemoryCellValues(status, figures);
    EXPECT_EQ(cells[0], "1023.0 MB");
    EXPECT_EQ(cells[1], "2.0 GB");
    EXPECT_EQ(cells[2], "2.5/15.9 GB");
    EXPECT_EQ(cells[3], "1.0 GB");
    EXPECT_EQ(cells[4], "300.0 MB");
    EXPECT_EQ(cells[5], "100.0 MB");
    const auto zero = MemoryCellValues({}, {});
    EXPECT_EQ(zero[0], "0.0 MB");
    EXPECT_EQ(zero[2], "0.0/0.0 MB");
}

}  // namespace
}  // namespace kestrin

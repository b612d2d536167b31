/*
 * Checks the pure functions behind the Processes view's figures, calling each directly with fixed
 * inputs and no windows or processes. It covers the cell and header texts, the row names, and the
 * fixed-width total buffer. It also covers per-process disk and network rates, and the network
 * total as a share of link capacity. Timestamps fed to the rate functions are in 100-ns units, so
 * each test builds them from kSecond.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "processes/HeaderTotals.h"
#include "processes/NetworkTotal.h"
#include "processes/ProcessCellTexts.h"
#include "procinfo/ProcessRates.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

// With this unit, 101 * kSecond minus 100 * kSecond is exactly one second of elapsed time for the
// rate functions.
constexpr std::uint64_t kSecond = 10'000'000;  // 100-ns units

TEST(ProcessCellTextsTest, FormatsEveryCellAsTheListShowsIt) {
    EXPECT_EQ(FormatCpuCell(0.0), "0.00%");
    EXPECT_EQ(FormatCpuCell(12.345), "12.35%");
    // The memory input is in kilobytes: 123456 / 1024 = 120.5625, shown as 120.6; 6.0e9 / 1024 =
    // 5859375.
    EXPECT_EQ(FormatMemoryMB(123456.0), "120.6 MB");
    EXPECT_EQ(FormatMemoryMB(0.5), "0.0 MB");
    EXPECT_EQ(FormatMemoryMB(6.0e9), "5859375.0 MB") << "no 32-bit wrap";
    EXPECT_EQ(FormatMemoryMB(std::nan("")), "0.0 MB");
    // Disk rates are in MB of 1048576 bytes (2097152 gives 2.00), network rates in KB of 1024
    // bytes (7168 gives 7.00).
    EXPECT_EQ(FormatDiskRate(2097152.0), "2.00 MB/s");
    EXPECT_EQ(FormatNetworkRate(7168.0), "7.00 KB/s");
    EXPECT_EQ(FormatNetworkRate(std::nan("")), "0.00 KB/s");
    // The percent total truncates (7.9 gives 7) and clamps to 0..100, while the rounded total
    // turns 7.5 into 8.
    EXPECT_EQ(FormatPercentTotal(7.9), "7%");
    EXPECT_EQ(FormatPercentTotal(250.0), "100%");
    EXPECT_EQ(FormatPercentTotal(-3.0), "0%");
    EXPECT_EQ(FormatRoundedTotal(7.5), "8%");
}

TEST(ProcessCellTextsTest, TypeAndGroupTexts) {
    EXPECT_EQ(TypeTextForNewRow(PT_APP), "App");
    EXPECT_EQ(TypeTextForNewRow(PT_BACKGROUND), "Background process");
    EXPECT_EQ(TypeTextForNewRow(PT_WINDOWS), "System process");
    // A group value outside the known ones reads as a background process.
    EXPECT_EQ(TypeTextForNewRow(7), "Background process");
    EXPECT_EQ(TypeTextAfterMove(PT_APP), "App");
    EXPECT_EQ(TypeTextAfterMove(PT_BACKGROUND), "Background Process");
    EXPECT_EQ(GroupHeaderText(0, 3), "Apps (3)");
    EXPECT_EQ(GroupHeaderText(2, 0), "Background processes (0)");
    EXPECT_EQ(GroupHeaderText(4, 12), "System processes (12)");

    // A bare record has neither name nor description, so RowName returns an empty text.
    ProcessRecord record;
    EXPECT_EQ(RowName(record, 2), "") << "no names read yet: the row keeps what it shows";
    record.name = "viewer";
    EXPECT_EQ(DisplayName(record), "viewer");
    record.description = "Image Viewer";
    EXPECT_EQ(DisplayName(record), "Image Viewer");
    // RowName adds " (count)" only when the count is above one; counts of 0 and 1 show the bare
    // display name.
    EXPECT_EQ(RowName(record, 0), "Image Viewer");
    EXPECT_EQ(RowName(record, 1), "Image Viewer");
    EXPECT_EQ(RowName(record, 2), "Image Viewer (2)");
}

// The header totals: the machine's share in use over share cells, the machine's figure in
// the cells' units over figure cells; "-" for what is not read yet.
TEST(HeaderTotalsTest, FollowTheFormOfTheirCells) {
    // Traced: 3758096384 / 2^30 = 3.5 GB; 13107200 / 2^20 = 12.5 MB/s; 840089.6 / 1024 = 820.4
    // KB/s. The memory share 43.9 shows as 43, but the disk share 37.6 shows as 38.
    HeaderFigures f;
    f.memoryPercent = 43.9;
    f.memoryInUseBytes = 3'758'096'384.0;
    f.diskPercent = 37.6;
    f.diskBytesPerSecond = 13'107'200.0;
    f.networkPercent = 12.2;
    f.networkBytesPerSecond = 840'089.6;
    HeaderFigures small = f;
    // 734003200 / 2^20 = 700, below a gigabyte, so MB is used; 1572864 bytes per second crosses
    // into MB/s as 1.5.
    small.memoryInUseBytes = 734'003'200.0;
    small.networkBytesPerSecond = 1'572'864.0;
    // A default HeaderFigures makes the disk and network totals print "-".
    const HeaderFigures unknown;
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {MemoryTotalText(f, true), "43%"},          {MemoryTotalText(f, false), "3.5 GB"},
        {MemoryTotalText(small, false), "700 MB"},  {DiskTotalText(f, true), "38%"},
        {DiskTotalText(f, false), "12.5 MB/s"},     {DiskTotalText(unknown, true), "-"},
        {DiskTotalText(unknown, false), "-"},       {NetworkTotalText(f, true), "12%"},
        {NetworkTotalText(f, false), "820.4 KB/s"}, {NetworkTotalText(small, false), "1.5 MB/s"},
        {NetworkTotalText(unknown, true), "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(ProcessCellTextsTest, TotalsKeepFourCharactersAndTheTerminatorOrNothing) {
    ColumnSetting column;
    column.totalText = {u'x', u'x', u'x', u'x', u'x'};
    // The buffer holds four characters and a terminator; shorter text zero-fills the rest, while
    // the six characters of "3.1 GB" clear it entirely.
    WriteTotal(column, "100%");
    EXPECT_EQ(column.totalText, (std::array<char16_t, 5>{u'1', u'0', u'0', u'%', u'\0'}));
    WriteTotal(column, "7%");
    EXPECT_EQ(column.totalText, (std::array<char16_t, 5>{u'7', u'%', u'\0', u'\0', u'\0'}));
    WriteTotal(column, "3.1 GB");
    EXPECT_EQ(column.totalText, (std::array<char16_t, 5>{})) << "no figure without its unit";
}

// Rates divide by the time that really passed, so a row that was off screen for a
// minute does not show the minute's bytes as one interval.
TEST(ProcessRatesTest, DiskRateCoversTheRealElapsedTime) {
    ProcessRecord record;
    // This byte count has no time of its own, so the next update only sets the baseline.
    record.lastDiskBytes = 999;  // left by the table's fill, without a time
    UpdateDiskRate(record, 100 * kSecond, 5'000'000);
    EXPECT_EQ(record.diskRate, 0.0) << "the first reading is the baseline";

    UpdateDiskRate(record, 101 * kSecond, 5'000'000 + 2'097'152);
    EXPECT_DOUBLE_EQ(record.diskRate, 2'097'152.0);

    // Between 101 s and 161 s, 60 MiB arrive, giving 62914560 / 60 = 1048576 bytes per second.
    UpdateDiskRate(record, 161 * kSecond, 5'000'000 + 2'097'152 + 60 * 1'048'576);
    EXPECT_DOUBLE_EQ(record.diskRate, 1'048'576.0) << "sixty seconds, not one interval";

    UpdateDiskRate(record, 161 * kSecond, 1'000'000'000);
    EXPECT_DOUBLE_EQ(record.diskRate, 1'048'576.0) << "no time passed: the rate stays";

    UpdateDiskRate(record, 162 * kSecond, std::nullopt);
    EXPECT_EQ(record.diskRate, 0.0) << "an unreadable counter shows nothing";
    UpdateDiskRate(record, 163 * kSecond, 7'000'000'000);
    EXPECT_EQ(record.diskRate, 0.0) << "and the next reading is a new baseline";

    // A counter lower than the last baseline (10 after 7e9) counts as no movement.
    UpdateDiskRate(record, 164 * kSecond, 10);
    EXPECT_EQ(record.diskRate, 0.0) << "a counter that went back moved nothing";
}

TEST(ProcessRatesTest, NetworkRateKeepsItsOwnBaseline) {
    ProcessRecord record;
    // The disk updates interleave at the same times to show they leave the network baseline alone:
    // 51200 bytes over 10 s gives 5120.
    UpdateDiskRate(record, 10 * kSecond, 0);
    UpdateNetworkRate(record, 10 * kSecond, 1000);
    UpdateDiskRate(record, 20 * kSecond, 0);
    UpdateNetworkRate(record, 20 * kSecond, 1000 + 10 * 5120);
    EXPECT_DOUBLE_EQ(record.networkRate, 5120.0);
    EXPECT_EQ(record.diskRate, 0.0);
}

TEST(NetworkTotalTest, SharesOfTheLinkCapacity) {
    NetworkTotal total;
    const std::uint64_t gigabit = 1'000'000'000;
    EXPECT_EQ(total.Update({1000, gigabit}, 1 * kSecond), 0.0) << "first reading";
    // 12.5 MB in one second on a gigabit link is a tenth of it.
    EXPECT_DOUBLE_EQ(total.Update({1000 + 12'500'000, gigabit}, 2 * kSecond), 10.0);
    // 12.5 MB more over two seconds is 50 Mbit/s, which is 5 percent of a gigabit.
    EXPECT_DOUBLE_EQ(total.Update({1000 + 25'000'000, gigabit}, 4 * kSecond), 5.0);
    // 375 MB in one second is 3 Gbit/s, or 300 percent, which the total caps at 100.
    EXPECT_EQ(total.Update({1000 + 400'000'000, gigabit}, 5 * kSecond), 100.0) << "capped";
    EXPECT_EQ(total.Update({5'000'000'000, 0}, 6 * kSecond), 0.0) << "no known link speed";
    EXPECT_EQ(total.Update({6'000'000'000, 2 * gigabit}, 7 * kSecond), 0.0)
        << "another set of adapters starts over";
}

}  // namespace
}  // namespace kestrin

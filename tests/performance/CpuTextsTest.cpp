/*
 * Checks the CPU page's text helpers against tables of inputs and expected strings: cache sizes
 * summed per level, the processor grid shape, and the uptime, clock and summary formats. The last
 * test builds a fixture sysfs tree and runs ReadProcessorTopology on it twice. With the tree
 * empty, the call must return false and leave SystemInfo's strings untouched. With two CPUs
 * described, it must fill the counts and the cache strings.
 */
#include <gtest/gtest.h>

#include <limits>

#include "FixtureTree.h"
#include "performance/CpuTexts.h"
#include "ui/SystemInfo.h"

namespace kestrin {
namespace {

using platform::CacheDescriptor;

// Sizes of the same level are added. The first case has four 32768-byte L1 caches, so 131072 bytes
// gives "128KB". L2 stays in KB up to exactly 1024 KB and switches to truncated MB above that.
// Levels other than 1 to 3 add nothing.
TEST(CpuTextsTest, CacheTextsAddTheCachesOfALevel) {
    const struct {
        std::vector<CacheDescriptor> caches;
        const char *l1, *l2, *l3;
    } cases[] = {
        {{{1, 32768}, {1, 32768}, {1, 32768}, {1, 32768}, {2, 1048576}, {3, 6291456}},
         "128KB",
         "1024KB",
         "6MB"},
        {{{2, 1536 * 1024}}, "0KB", "1MB", "0KB"},  // 1536 KB truncates to 1 MB
        {{{2, 1025 * 1024}}, "0KB", "1MB", "0KB"},
        {{{1, 48 * 1024}, {1, 64 * 1024}, {1, 48 * 1024}, {1, 64 * 1024}}, "224KB", "0KB", "0KB"},
        {{{2, 512 * 1024}, {2, 768 * 1024}}, "0KB", "1MB", "0KB"},  // mixed sizes: 1280 KB
        {{{1, 1 << 20}, {1, 1 << 20}}, "2048KB", "0KB", "0KB"},     // L1 never in MB
        {{{4, 1 << 30}, {0, 5}}, "0KB", "0KB", "0KB"},
    };
    for (const auto& c : cases) {
        const CacheTexts texts = FormatCacheTexts(c.caches);
        EXPECT_EQ(texts.l1, c.l1);
        EXPECT_EQ(texts.l2, c.l2);
        EXPECT_EQ(texts.l3, c.l3);
    }
}

// Rows are the largest divisor of n not above its square root. For 12 the root is about 3.46, so
// the divisors 1, 2 and 3 give 3 rows by 4 columns. A prime such as 7 gives 1 by 7, and 0 falls
// back to 1 by 1.
TEST(CpuTextsTest, ProcessorGridRowsAreTheLargestDivisorUpToTheRoot) {
    const struct {
        int n, rows, cols;
    } cases[] = {{1, 1, 1}, {2, 1, 2},  {4, 2, 2},  {6, 2, 3},  {7, 1, 7},
                 {8, 2, 4}, {12, 3, 4}, {16, 4, 4}, {64, 8, 8}, {0, 1, 1}};
    for (const auto& c : cases) {
        const GridShape grid = ProcessorGrid(c.n);
        EXPECT_EQ(grid.rows, c.rows) << c.n;
        EXPECT_EQ(grid.cols, c.cols) << c.n;
    }
}

TEST(CpuTextsTest, Formats) {
    // Days:hours:minutes:seconds with the seconds truncated, so 3909.9 gives 1 h 5 min 9 s. A
    // missing, negative or NaN input gives an empty string.
    const std::pair<std::optional<double>, const char*> uptimes[] = {
        {3909.9, "0:01:05:09"},  // whole seconds, not rounded up
        {0.0, "0:00:00:00"},
        {2820.55, "0:00:47:00"},
        {86400.0 * 400 + 23 * 3600 + 59 * 60 + 59, "400:23:59:59"},
        {std::nullopt, ""},
        {-1.0, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& [seconds, text] : uptimes)
        EXPECT_EQ(FormatUptime(seconds), text) << seconds.value_or(-99);
    // The input is in MHz, so 2600 gives "2.60 GHz".
    EXPECT_EQ(FormatClock(2600.0), "2.60 GHz");
    EXPECT_EQ(FormatClock(std::nullopt), "0.00 GHz");
    EXPECT_EQ(FormatCpuSummary(12.5), "12.50%");
    EXPECT_EQ(VirtualizationText(platform::Virtualization::Unknown), " ");
}

TEST(CpuTextsTest, TopologyFillsTheSharedFiguresOrLeavesThem) {
    platform::test::FixtureTree tree;
    SystemInfo info;
    info.m_strL1Cache = "kept";
    // With no files to read, the call fails and the field keeps its earlier value.
    EXPECT_FALSE(ReadProcessorTopology(info, tree.Paths()));
    EXPECT_EQ(info.m_strL1Cache, "kept");

    tree.Write("sys/devices/system/cpu/online", "0-1\n");
    tree.Write("sys/devices/system/cpu/cpu0/topology/core_id", "0\n");
    tree.Write("sys/devices/system/cpu/cpu1/topology/core_id", "1\n");
    // Two cores, each with 32 KB of data and 64 KB of instruction cache and
    // 512 KB of its own second level, sharing 8 MB of third level.
    const struct {
        int index, level;
        const char *type, *size;
        bool shared;
    } caches[] = {{0, 1, "Data", "32K", false},
                  {1, 1, "Instruction", "64K", false},
                  {2, 2, "Unified", "512K", false},
                  {3, 3, "Unified", "8192K", true}};
    for (int cpu : {0, 1}) {
        for (const auto& c : caches) {
            const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                                    "/cache/index" + std::to_string(c.index) + "/";
            tree.Write(dir + "level", std::to_string(c.level) + "\n");
            tree.Write(dir + "type", std::string(c.type) + "\n");
            tree.Write(dir + "size", std::string(c.size) + "\n");
            tree.Write(dir + "shared_cpu_list", (c.shared ? "0-1" : std::to_string(cpu)) + "\n");
        }
    }
    ASSERT_TRUE(ReadProcessorTopology(info, tree.Paths()));
    EXPECT_EQ(info.m_nLogicalProcessors, 2);
    EXPECT_EQ(info.m_nCores, 2);
    EXPECT_EQ(info.m_nSockets, 1);
    // Each CPU has 32 KB plus 64 KB of L1, and two CPUs give 192 KB. The 8 MB L3 lists both CPUs
    // in shared_cpu_list and counts once, not twice.
    EXPECT_EQ(info.m_strL1Cache, "192KB");
    EXPECT_EQ(info.m_strL2Cache, "1024KB");
    EXPECT_EQ(info.m_strL3Cache, "8MB");
}

}  // namespace
}  // namespace kestrin

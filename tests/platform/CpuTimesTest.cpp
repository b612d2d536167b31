/*
 * Tests the readers of per-processor times from a fixture /proc/stat, the thread and handle counts
 * from loadavg and file-nr, and the current clock from cpufreq or cpuinfo, plus one check against
 * the real machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "FixtureTree.h"
#include "platform/CpuTimes.h"

namespace kestrin::platform {
namespace {

// Turns clock ticks into 100 ns units; at 100 ticks per second one tick is 100000 units.
std::int64_t Units(std::int64_t ticks) {
    return ticks * 10'000'000 / ::sysconf(_SC_CLK_TCK);
}

// cpu0 gives idle 300+4 (iowait counts as idle), kernel system+irq+softirq plus idle, and user
// 10+1 (nice). Steal is left out. The aggregate "cpu" line fills no slot.
TEST(CpuTimesTest, ReadsEachProcessorLineInHundredNanosecondUnits) {
    test::FixtureTree tree;
    // user nice system idle iowait irq softirq steal
    tree.Write("proc/stat",
               "cpu  100 100 100 100 100 100 100 0 0 0\n"
               "cpu0 10 1 20 300 4 5 6 7 0 0\n"
               "cpu1 1 2 3 4\n"  // an old kernel's four fields
               "intr 12345 0 0\n"
               "cpu9 1 1 1 1 1 1 1\n"  // beyond the span: ignored
               "ctxt 999\n");
    CpuTimesReader reader(tree.Paths());
    // The vector's size is the span of processors read, so cpu9 has no slot.
    std::vector<ProcessorTimes> times(2);
    ASSERT_TRUE(reader.Read(times));
    EXPECT_EQ(times[0].idle, Units(304));
    EXPECT_EQ(times[0].kernel, Units(20 + 5 + 6 + 300 + 4));
    EXPECT_EQ(times[0].user, Units(11));
    EXPECT_EQ(times[1].idle, Units(4));
    EXPECT_EQ(times[1].kernel, Units(3 + 4));
    EXPECT_EQ(times[1].user, Units(3));
}

TEST(CpuTimesTest, KeepsOfflineProcessorsAndRereadsTheFile) {
    test::FixtureTree tree;
    tree.Write("proc/stat", "cpu0 1 0 1 1 0 0 0\ncpu1 2 0 2 2 0 0 0\n");
    CpuTimesReader reader(tree.Paths());
    std::vector<ProcessorTimes> times(2);
    ASSERT_TRUE(reader.Read(times));
    const ProcessorTimes cpu1 = times[1];

    // A processor missing from a later read keeps its earlier values, and each Read opens the file
    // again.
    tree.Write("proc/stat", "cpu0 5 0 5 5 0 0 0\n");  // cpu1 went offline
    ASSERT_TRUE(reader.Read(times));
    EXPECT_EQ(times[0].user, Units(5));
    EXPECT_EQ(times[1].kernel, cpu1.kernel);
    EXPECT_EQ(times[1].user, cpu1.user);
}

TEST(CpuTimesTest, MissingOrMalformedStatReadsNothing) {
    // The embedded NUL ends the last C string, so that file holds only two bytes.
    for (const char* contents : {"", "intr 1 2 3\n", "cpu\n", "cpux 1 2 3\n", "\xff\xfe\0\n"}) {
        test::FixtureTree tree;
        tree.Write("proc/stat", contents);
        // The preset values show whether a failed parse touched the slot.
        std::vector<ProcessorTimes> times(1, {7, 8, 9});
        CpuTimesReader(tree.Paths()).Read(times);
        EXPECT_EQ(times[0].idle, 7) << contents;
    }
    test::FixtureTree empty;
    std::vector<ProcessorTimes> times(1);
    // A missing file makes Read return false.
    EXPECT_FALSE(CpuTimesReader(empty.Paths()).Read(times));
}

TEST(CpuTimesTest, TheRealMachineAdvances) {
    // Default-constructed, the reader reads the machine's own files.
    CpuTimesReader reader;
    std::vector<ProcessorTimes> first(1), second(1);
    ASSERT_TRUE(reader.Read(first));
    // Kernel time counts the idle time too, so it goes on whether or not this
    // processor runs anything; the kernel counts in ticks of up to 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(reader.Read(second));
    EXPECT_GT(second[0].kernel + second[0].user, first[0].kernel + first[0].user);
}

TEST(CpuTimesTest, TaskCountsComeFromLoadavgAndFileNr) {
    test::FixtureTree tree;
    // Threads are the number after the slash in the fourth field (121). Handles are file-nr's
    // first field (478).
    tree.Write("proc/loadavg", "0.31 0.65 0.44 2/121 11589\n");
    tree.Write("proc/sys/fs/file-nr", "478\t0\t2466117\n");
    const auto counts = ReadTaskCounts(tree.Paths());
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->threads, 121u);
    EXPECT_EQ(counts->handles, 478u);

    tree.Remove("proc/sys/fs/file-nr");
    // A missing file-nr still gives counts, with zero handles. A loadavg without its fourth field
    // gives none.
    EXPECT_EQ(ReadTaskCounts(tree.Paths())->handles, 0u);
    tree.Write("proc/loadavg", "0.31 0.65 0.44\n");
    EXPECT_FALSE(ReadTaskCounts(tree.Paths()));
}

TEST(CpuTimesTest, CurrentClockPrefersTheFrequencyDriver) {
    test::FixtureTree tree;
    tree.Write("proc/cpuinfo",
               "processor\t: 0\ncpu MHz\t\t: 2600.000\n\nprocessor\t: 1\n"
               "cpu MHz\t\t: 1200.000\n");
    // Without cpufreq, the first processor's "cpu MHz" is used, not the second's 1200.
    EXPECT_EQ(CurrentClockMHz(tree.Paths()), 2600.0);
    tree.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3400000\n");
    // The driver's value is in kHz and wins over cpuinfo.
    EXPECT_EQ(CurrentClockMHz(tree.Paths()), 3400.0);

    test::FixtureTree none;
    none.Write("proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: fast\n");
    // A non-numeric MHz value gives no clock at all.
    EXPECT_EQ(CurrentClockMHz(none.Paths()), std::nullopt);
}

}  // namespace
}  // namespace kestrin::platform

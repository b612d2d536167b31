#include <gtest/gtest.h>

#include "DeviceFixtures.h"
#include "performance/DeviceMonitors.h"

namespace kestrin {
namespace {

using platform::test::DiskstatsLine;

platform::DiskCounters Counters(std::uint64_t read, std::uint64_t written, std::uint64_t busy,
                                std::uint64_t ios, std::uint64_t wait) {
    return {read, written, ios, wait, busy};
}

TEST(DeviceMonitorsTest, DiskFiguresOverTheTimeThatPassed) {
    struct Case {
        platform::DiskCounters before;
        platform::DiskCounters after;
        double elapsedMs;
        double read;
        double write;
        double busy;
        double response;
    };
    const Case cases[] = {
        // 2048 sectors read in a second: 1 MB/s; 250 ms busy; 10 I/Os waited 30 ms.
        {Counters(0, 0, 0, 0, 0), Counters(2048, 4096, 250, 10, 30), 1000, 1048576, 2097152, 25, 3},
        // The same over half a second: twice the rates.
        {Counters(0, 0, 0, 0, 0), Counters(2048, 4096, 250, 10, 30), 500, 2097152, 4194304, 50, 3},
        // Busy longer than the interval (a late tick): capped.
        {Counters(0, 0, 0, 0, 0), Counters(0, 0, 3000, 0, 0), 1000, 0, 0, 100, 0},
        // Counters that went back after a device reset: an idle interval.
        {Counters(5000, 5000, 900, 40, 90), Counters(10, 10, 5, 1, 1), 1000, 0, 0, 0, 0},
        // A jump no disk can make: not a rate.
        {Counters(0, 0, 0, 0, 0), Counters(1ull << 62, 8, 10, 1, 1), 1000, 0, 4096, 1, 1},
        // No time passed.
        {Counters(0, 0, 0, 0, 0), Counters(2048, 2048, 10, 1, 1), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const DiskFigures f = DiskFiguresBetween(c.before, c.after, c.elapsedMs);
        EXPECT_TRUE(f.readable);
        EXPECT_DOUBLE_EQ(f.readBytesPerSecond, c.read) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(f.writeBytesPerSecond, c.write) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(f.busyPercent, c.busy) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(f.responseMs, c.response) << c.elapsedMs;
    }
}

TEST(DeviceMonitorsTest, NetworkFiguresNeverNegativeOrAbsurd) {
    const platform::AdapterCounters before{1000, 5000, 1'000'000'000};
    const NetworkFigures normal =
        NetworkFiguresBetween(before, {1000 + 125'000'000, 5000, 1'000'000'000}, 1000);
    EXPECT_DOUBLE_EQ(normal.receivedBytesPerSecond, 125e6);
    EXPECT_DOUBLE_EQ(normal.sentBytesPerSecond, 0);
    EXPECT_EQ(normal.linkBitsPerSecond, 1'000'000'000u);
    const NetworkFigures quick = NetworkFiguresBetween(before, {1500, 5000, {}}, 250);
    EXPECT_DOUBLE_EQ(quick.receivedBytesPerSecond, 2000);
    const NetworkFigures reset = NetworkFiguresBetween(before, {10, 20, {}}, 1000);
    EXPECT_DOUBLE_EQ(reset.receivedBytesPerSecond, 0);
    EXPECT_DOUBLE_EQ(reset.sentBytesPerSecond, 0);
    const NetworkFigures jump = NetworkFiguresBetween(before, {UINT64_MAX, 5001, {}}, 1000);
    EXPECT_DOUBLE_EQ(jump.receivedBytesPerSecond, 0);
    EXPECT_DOUBLE_EQ(jump.sentBytesPerSecond, 1);
}

TEST(DeviceMonitorsTest, DiskMonitorReadsEveryDiskOnceAndKeepsPagesWithoutCounters) {
    platform::test::FixtureTree tree;
    tree.Write("proc/diskstats", DiskstatsLine("sda", 0, 0) + DiskstatsLine("sdb", 0, 0));
    DiskMonitor monitor(tree.Paths());
    monitor.SetDisks({"sda", "sdb", "sdc"});
    monitor.Collect(10'000);
    // First sample: zero figures, but readable where the counters are.
    EXPECT_TRUE(monitor.Figures(0).readable);
    EXPECT_EQ(monitor.Figures(0).writeBytesPerSecond, 0);
    EXPECT_FALSE(monitor.Figures(2).readable);

    tree.Write("proc/diskstats", DiskstatsLine("sda", 0, 2048, 400) + "   8      16 sdb 1 2 3\n");
    monitor.Collect(10'500);
    EXPECT_DOUBLE_EQ(monitor.Figures(0).writeBytesPerSecond, 2097152);  // over 500 ms
    EXPECT_DOUBLE_EQ(monitor.Figures(0).busyPercent, 80);
    EXPECT_FALSE(monitor.Figures(1).readable);  // truncated line: no figures
    EXPECT_DOUBLE_EQ(monitor.MeanBusyPercent(), 80);

    // Two collects within the same millisecond: the figures stand.
    monitor.Collect(10'500);
    EXPECT_DOUBLE_EQ(monitor.Figures(0).writeBytesPerSecond, 2097152);

    // sdb back with counters far below where it was: a fresh start, not a rate.
    tree.Write("proc/diskstats", DiskstatsLine("sda", 0, 2048, 400) + DiskstatsLine("sdb", 7, 7));
    monitor.Collect(11'500);
    EXPECT_TRUE(monitor.Figures(1).readable);
    EXPECT_EQ(monitor.Figures(1).readBytesPerSecond, 0);
    EXPECT_EQ(monitor.Figures(0).writeBytesPerSecond, 0);
    EXPECT_DOUBLE_EQ(monitor.MeanBusyPercent(), 0);

    // A disk that stays keeps its base when the set changes.
    tree.Write("proc/diskstats", DiskstatsLine("sda", 0, 4096, 400) + DiskstatsLine("sdb", 7, 7));
    monitor.SetDisks({"sdb", "sda"});
    monitor.Collect(12'500);
    EXPECT_DOUBLE_EQ(monitor.Figures(1).writeBytesPerSecond, 1048576);

    tree.Remove("proc/diskstats");
    monitor.Collect(13'500);
    EXPECT_FALSE(monitor.Figures(0).readable);
    EXPECT_FALSE(monitor.Figures(1).readable);
}

TEST(DeviceMonitorsTest, NetworkMonitorRatesAndLinkShare) {
    using platform::test::AdapterKind;
    platform::test::FixtureTree tree;
    platform::test::AddAdapter(tree, "eth0", 2, AdapterKind::Wired, 0, 0, "1", "100");
    platform::test::AddAdapter(tree, "wlan0", 3, AdapterKind::Wireless, 0, 0, "1", "-1");
    NetworkMonitor monitor(tree.Paths());
    monitor.SetAdapters({"eth0", "wlan0", "usb0"});
    monitor.Collect(1000);
    EXPECT_EQ(monitor.InterfaceNames(), (std::vector<std::string>{"eth0", "wlan0"}));
    EXPECT_FALSE(monitor.Figures(2).readable);

    platform::test::SetAdapterBytes(tree, "eth0", 3'125'000, 3'125'000);  // 50 Mb/s in 1 s
    platform::test::SetAdapterBytes(tree, "wlan0", 99'000'000, 0);        // no known speed
    monitor.Collect(2000);
    EXPECT_DOUBLE_EQ(monitor.Figures(0).receivedBytesPerSecond, 3'125'000);
    EXPECT_DOUBLE_EQ(monitor.Figures(1).receivedBytesPerSecond, 99'000'000);
    EXPECT_DOUBLE_EQ(monitor.LinkSharePercent(), 50);

    platform::test::SetAdapterBytes(tree, "eth0", 1, 1);  // the driver was reloaded
    monitor.Collect(3000);
    EXPECT_DOUBLE_EQ(monitor.Figures(0).receivedBytesPerSecond, 0);
    EXPECT_DOUBLE_EQ(monitor.LinkSharePercent(), 0);

    platform::test::SetAdapterBytes(tree, "eth0", 1'000'000'001, 1);  // more than the link
    monitor.Collect(4000);
    EXPECT_DOUBLE_EQ(monitor.LinkSharePercent(), 100);
}

}  // namespace
}  // namespace kestrin

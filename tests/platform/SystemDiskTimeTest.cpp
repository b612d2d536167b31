#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "FixtureTree.h"
#include "platform/SystemDiskTime.h"

namespace kestrin::platform {
namespace {

using Ticks = std::optional<std::uint64_t>;

// A /proc/diskstats line as current kernels print it (17 stats). The other stats
// get `noise` so that reading a neighbouring field gives a different answer.
std::string DiskstatsLine(const std::string& name, std::uint64_t ioTicks, std::uint64_t noise) {
    std::string line = "   8       0 " + name;
    for (int stat = 1; stat <= 17; ++stat) {
        line += ' ' + std::to_string(stat == 10 ? ioTicks : 1000 * stat + noise);
    }
    return line + '\n';
}

// Two watched disks (vda, sdb) and devices that must not count.
class SystemDiskTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"vda", "sdb"}) {
            const std::string dir = std::string("sys/block/") + name;
            tree.Write(dir + "/size", "2048\n");
            tree.MakeDir(std::string("sys/devices/") + name);
            tree.Symlink(std::string("../../devices/") + name, dir + "/device");
        }
        tree.Write("sys/block/loop0/size", "2048\n");
    }

    // Unwatched devices run at full load so that counting them shows.
    void WriteDiskstats(Ticks vda, Ticks sdb) {
        sample += 1;
        std::string text = DiskstatsLine("loop0", sample * 100000, sample * 7);
        if (vda) {
            text += DiskstatsLine("vda", *vda, sample * 7);
            text += DiskstatsLine("vda1", sample * 100000, sample * 7);
        }
        if (sdb) {
            text += DiskstatsLine("sdb", *sdb, sample * 13);
        }
        tree.Write("proc/diskstats", text);
    }

    test::FixtureTree tree;
    std::uint64_t sample = 0;
};

TEST_F(SystemDiskTimeTest, BusyShareBetweenTwoCollects) {
    const struct {
        const char* what;
        Ticks vdaBefore, sdbBefore, vdaAfter, sdbAfter;
        std::uint64_t elapsedMs;
        double expected;
    } cases[] = {
        {"known delta", 1000, 4000, 1250, 4750, 1000, (25.0 + 75.0) / 2},
        {"longer interval", 0, 0, 300, 500, 2000, (15.0 + 25.0) / 2},
        {"capped at 100", 0, 0, 1500, 500, 1000, (100.0 + 50.0) / 2},
        {"counter went back", 5000, 0, 100, 500, 1000, (0.0 + 50.0) / 2},
        {"disk vanished", 1000, 0, std::nullopt, 500, 1000, 50.0},
        {"disk appeared", std::nullopt, 0, 1000, 250, 1000, 25.0},
        {"all idle", 7, 7, 7, 7, 1000, 0.0},
    };
    for (const auto& c : cases) {
        SystemDiskTime diskTime(tree.Paths());
        ASSERT_TRUE(diskTime.Open());
        WriteDiskstats(c.vdaBefore, c.sdbBefore);
        diskTime.Collect(50000);
        WriteDiskstats(c.vdaAfter, c.sdbAfter);
        diskTime.Collect(50000 + c.elapsedMs);
        EXPECT_DOUBLE_EQ(diskTime.Value(), c.expected) << c.what;
    }
}

TEST_F(SystemDiskTimeTest, FirstValueIsZero) {
    SystemDiskTime diskTime(tree.Paths());
    ASSERT_TRUE(diskTime.Open());
    EXPECT_EQ(diskTime.Value(), 0.0);
    WriteDiskstats(123456, 654321);
    diskTime.Collect(1000);
    EXPECT_EQ(diskTime.Value(), 0.0);
}

TEST_F(SystemDiskTimeTest, NoTimePassedKeepsTheOlderSample) {
    SystemDiskTime diskTime(tree.Paths());
    ASSERT_TRUE(diskTime.Open());
    WriteDiskstats(0, 0);
    diskTime.Collect(1000);
    WriteDiskstats(500, 500);
    diskTime.Collect(2000);
    WriteDiskstats(900, 900);
    diskTime.Collect(2000);
    EXPECT_DOUBLE_EQ(diskTime.Value(), 50.0);
    diskTime.Collect(3000);  // 400 ms busy since the sample at 2000
    EXPECT_DOUBLE_EQ(diskTime.Value(), 40.0);
}

TEST_F(SystemDiskTimeTest, BrokenDiskstatsGivesZeroAndRecovers) {
    SystemDiskTime diskTime(tree.Paths());
    ASSERT_TRUE(diskTime.Open());
    WriteDiskstats(0, 0);
    diskTime.Collect(1000);

    // A truncated vda line drops vda from this interval; sdb still counts.
    tree.Write("proc/diskstats", "   8 0 vda 1 2 3\n" + DiskstatsLine("sdb", 600, 0));
    diskTime.Collect(2000);
    EXPECT_DOUBLE_EQ(diskTime.Value(), 60.0);

    for (const char* garbage :
         {"", "\xff\xfe\x01\n\n   \n", "8 0 vda x x x x x x x x x x x x x\n"}) {
        tree.Write("proc/diskstats", garbage);
        diskTime.Collect(3000);
        EXPECT_EQ(diskTime.Value(), 0.0) << garbage;
    }
    tree.Remove("proc/diskstats");
    diskTime.Collect(4000);
    EXPECT_EQ(diskTime.Value(), 0.0);

    WriteDiskstats(0, 0);
    diskTime.Collect(5000);
    EXPECT_EQ(diskTime.Value(), 0.0);  // first sample again after the failed read
    WriteDiskstats(200, 200);
    diskTime.Collect(6000);
    EXPECT_DOUBLE_EQ(diskTime.Value(), 20.0);
}

TEST_F(SystemDiskTimeTest, NothingToWatch) {
    test::FixtureTree empty;
    SystemDiskTime diskTime(empty.Paths());
    EXPECT_FALSE(diskTime.Open());
    diskTime.Collect(1000);
    diskTime.Collect(2000);
    EXPECT_EQ(diskTime.Value(), 0.0);
}

TEST_F(SystemDiskTimeTest, CollectUsesTheMonotonicClock) {
    SystemDiskTime diskTime(tree.Paths());
    ASSERT_TRUE(diskTime.Open());
    WriteDiskstats(0, 0);
    diskTime.Collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Far more busy time than can pass in the test: only the cap bounds it.
    WriteDiskstats(100000000, 100000000);
    diskTime.Collect();
    EXPECT_EQ(diskTime.Value(), 100.0);
}

}  // namespace
}  // namespace kestrin::platform

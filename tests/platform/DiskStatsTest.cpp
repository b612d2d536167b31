#include <gtest/gtest.h>

#include "DeviceFixtures.h"
#include "platform/DiskStats.h"

namespace kestrin::platform {
namespace {

TEST(DiskStatsTest, ReadsTheCountersOfEachDevice) {
    test::FixtureTree tree;
    // reads 10 (sectors 2000, 40 ms), writes 6 (sectors 900, 60 ms), busy 75 ms
    tree.Write("proc/diskstats",
               "   8       0 sda 10 1 2000 40 6 2 900 60 0 75 100 0 0 0 0 0 0\n"
               " 254       0 vda 1 0 8 1 1 0 8 1 0 2 2\n");  // an older kernel's 14 fields
    DiskStatsReader reader(tree.Paths());
    ASSERT_TRUE(reader.Refresh());
    const auto sda = reader.Find("sda");
    ASSERT_TRUE(sda);
    EXPECT_EQ(sda->sectorsRead, 2000u);
    EXPECT_EQ(sda->sectorsWritten, 900u);
    EXPECT_EQ(sda->completedIos, 16u);
    EXPECT_EQ(sda->ioWaitMs, 100u);
    EXPECT_EQ(sda->busyMs, 75u);
    ASSERT_TRUE(reader.Find("vda"));
    EXPECT_EQ(reader.Find("vda")->busyMs, 2u);
    EXPECT_FALSE(reader.Find("sd"));
    EXPECT_FALSE(reader.Find("sdb"));
}

TEST(DiskStatsTest, MalformedLinesGiveNoCountersAndHurtNoOtherLine) {
    const char* bad[] = {
        "   8      16 sdb 10 1 2000 40 6 2 900\n",                               // truncated
        "   8      16 sdb 10 1 99999999999999999999999 40 6 2 900 60 0 75 100\n",  // > 64 bits
        "   8      16 sdb 10 1 -2000 40 6 2 900 60 0 75 100\n",                  // negative
        "   8      16 sdb 10 1 2000x 40 6 2 900 60 0 75 100\n",                  // garbage
        "   8      16 sdb\n",
        "\n\n   8\n",
    };
    for (const char* line : bad) {
        test::FixtureTree tree;
        tree.Write("proc/diskstats", std::string(line) + test::DiskstatsLine("sda", 1, 2, 3, 4, 5));
        DiskStatsReader reader(tree.Paths());
        ASSERT_TRUE(reader.Refresh()) << line;
        EXPECT_FALSE(reader.Find("sdb")) << line;
        ASSERT_TRUE(reader.Find("sda")) << line;
        EXPECT_EQ(reader.Find("sda")->sectorsWritten, 2u) << line;
    }
}

TEST(DiskStatsTest, SignatureFollowsTheSetOfDevices) {
    test::FixtureTree tree;
    DiskStatsReader reader(tree.Paths());
    EXPECT_FALSE(reader.Refresh());  // no file: nothing found
    EXPECT_FALSE(reader.Find("sda"));

    tree.Write("proc/diskstats", test::DiskstatsLine("sda", 1, 1));
    ASSERT_TRUE(reader.Refresh());
    const auto one = reader.DeviceSignature();
    tree.Write("proc/diskstats", test::DiskstatsLine("sda", 500, 900, 7));
    ASSERT_TRUE(reader.Refresh());
    EXPECT_EQ(reader.DeviceSignature(), one);  // counters moved, devices did not
    tree.Write("proc/diskstats", test::DiskstatsLine("sda", 500, 900) +
                                     test::DiskstatsLine("sdb", 0, 0) +
                                     test::DiskstatsLine("sdb1", 0, 0));
    ASSERT_TRUE(reader.Refresh());
    const auto three = reader.DeviceSignature();
    EXPECT_NE(three, one);
    tree.Write("proc/diskstats", test::DiskstatsLine("sda", 500, 900));
    ASSERT_TRUE(reader.Refresh());
    EXPECT_EQ(reader.DeviceSignature(), one);
    EXPECT_FALSE(reader.Find("sdb"));
}

}  // namespace
}  // namespace kestrin::platform

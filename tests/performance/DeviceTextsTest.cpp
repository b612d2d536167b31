#include <gtest/gtest.h>

#include <limits>

#include "performance/DeviceTexts.h"

namespace kestrin {
namespace {

TEST(DeviceTextsTest, SizesAndRates) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {500107862016ull, "465.8 GB"},
        {1024ull * 1024 * 1024, "1024.0 MB"},  // GB only above 1024 MB
        {1024ull * 1024 * 1024 + 1024 * 1024, "1.0 GB"},
        {0, "0.0 MB"},
        {18'000'000'000'000'000'000ull, "16763806343.1 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatDiskSize(bytes), text) << bytes;

    const std::pair<double, const char*> rates[] = {
        {1048576, "1024.0 KB/s"},  // not above 1024 KB/s
        {1049600, "1.0 MB/s"},    {0, "0.0 KB/s"}, {-5, "0.0 KB/s"}, {6e9, "5722.0 MB/s"},
    };
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(FormatDiskTransferRate(rate), text) << rate;
    EXPECT_EQ(FormatResponseTime(0.84), "0.8 ms");
    EXPECT_EQ(FormatResponseTime(-1), "0.0 ms");
}

TEST(DeviceTextsTest, NetworkRates) {
    struct Case {
        double sent;
        double received;
        const char* summary;
        const char* sentCell;
    };
    const Case cases[] = {
        {0, 0, "S: 0 Kbps R: 0 Kbps", "0 Kbps"},
        {1023, 1023, "S: 0 Kbps R: 0 Kbps", "7 Kbps"},  // whole KB first in the summary
        {2000, 1024, "S: 8 Kbps R: 8 Kbps", "15 Kbps"},
        // A 10 Gb/s link: nothing wraps or turns negative.
        {1.25e9, 5e9, "S: 9765624 Kbps R: 39062496 Kbps", "9765625 Kbps"},
        {-3, std::numeric_limits<double>::quiet_NaN(), "S: 0 Kbps R: 0 Kbps", "0 Kbps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNetworkSummary(c.sent, c.received), c.summary) << c.sent;
        EXPECT_EQ(FormatKbps(c.sent), c.sentCell) << c.sent;
    }
}

TEST(DeviceTextsTest, DiskFacts) {
    platform::PhysicalDisk disk;
    disk.capacityBytes = 500107862016ull;
    disk.formattedBytes = 0;
    disk.mountPoints = {"/", "/home"};
    disk.systemDisk = true;
    disk.media = platform::DiskMedia::Removable;
    EXPECT_EQ(DiskFactValues(disk), "465.8 GB\n0.0 MB\nYes\nNo\nRemovable");
    EXPECT_EQ(MountPointList(disk), "/ /home");
    disk.pageFile = true;
    disk.systemDisk = false;
    disk.media = platform::DiskMedia::Hdd;
    EXPECT_EQ(DiskFactValues(disk), "465.8 GB\n0.0 MB\nNo\nYes\nHDD");
    disk.media = platform::DiskMedia::Ssd;
    disk.mountPoints.clear();
    EXPECT_TRUE(DiskFactValues(disk).endsWith("\nSSD"));
    EXPECT_EQ(MountPointList(disk), "");
    EXPECT_EQ(DiskFactLabels().count('\n'), DiskFactValues(disk).count('\n'));
}

TEST(DeviceTextsTest, NetworkFactsKeepEveryValueBesideItsLabel) {
    EXPECT_EQ(NetworkFactValues("eth0", false, "192.0.2.2", "fd00::2", {}, {}),
              "eth0\nEthernet\n192.0.2.2\nfd00::2");
    // Missing values are blanks: the box drops empty lines.
    EXPECT_EQ(NetworkFactValues("eth0", false, {}, {}, {}, {}), "eth0\nEthernet\n \n ");
    EXPECT_EQ(NetworkFactValues("wlan0", true, "10.1.2.3", {}, "Home", -52),
              "wlan0\nWi-Fi\n10.1.2.3\n \nHome\n-52 dBm");
    for (const bool wireless : {false, true}) {
        EXPECT_EQ(NetworkFactLabels(wireless).count('\n'),
                  NetworkFactValues("x", wireless, {}, {}, {}, {}).count('\n'));
    }
}

}  // namespace
}  // namespace kestrin

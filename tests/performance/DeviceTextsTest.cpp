/*
 * Checks the text formatters for disk sizes, transfer and response times, network bit and byte
 * rates, and the disk and network fact boxes. Each table pairs an input with its exact expected
 * string, covering boundaries, zero, negative, NaN and huge inputs. The fact tests also require
 * labels and values to have equal line counts, so each value stays beside its label.
 */
#include <gtest/gtest.h>

#include <limits>

#include "performance/DeviceTexts.h"

namespace kestrin {
namespace {

TEST(DeviceTextsTest, SizesAndRates) {
    // Sizes step by 1024: 500107862016 / 1024^3 is about 465.76, printed with one decimal as 465.8
    // GB; exactly 1024 MB stays in MB, so the switch is strictly above 1024.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {500107862016ull, "465.8 GB"},
        {1024ull * 1024 * 1024, "1024.0 MB"},  // GB only above 1024 MB
        {1024ull * 1024 * 1024 + 1024 * 1024, "1.0 GB"},
        {0, "0.0 MB"},
        {18'000'000'000'000'000'000ull, "16763806343.1 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatDiskSize(bytes), text) << bytes;

    // Rates begin at KB/s: 1049600 / 1024 is 1025 KB/s, above 1024, so it prints as 1025 / 1024 =
    // 1.0 MB/s; negatives print as zero, and GB/s is the top unit, so 1e30 gives a long GB/s
    // figure.
    const std::pair<double, const char*> rates[] = {
        {1048576, "1024.0 KB/s"},  // not above 1024 KB/s
        {1049600, "1.0 MB/s"},
        {0, "0.0 KB/s"},
        {-5, "0.0 KB/s"},
        {1073741824, "1024.0 MB/s"},  // not above 1024 MB/s
        {6e9, "5.6 GB/s"},            // a fast solid-state disk
        {1e30, "1000000000000.0 GB/s"},
    };
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(FormatDiskTransferRate(rate), text) << rate;
    EXPECT_EQ(FormatResponseTime(0.84), "0.8 ms");
    EXPECT_EQ(FormatResponseTime(-1), "0.0 ms");
}

TEST(DeviceTextsTest, RatesInUnitsThatFit) {
    struct Case {
        double bytesPerSecond;
        const char* bits;
        const char* bytes;
    };
    // Bit rates take eight times the byte rate in steps of 1000, byte rates step by 1024, both
    // with three significant figures: 124.9 B/s is 999.2 bits, printed 999 bps, while 125 B/s is
    // 1000 bits and moves up a unit; the top unit prints large figures whole, and negative or NaN
    // input prints zero.
    const Case cases[] = {
        {0, "0 bps", "0 B/s"},
        {100, "800 bps", "100 B/s"},
        {124.9, "999 bps", "125 B/s"},
        {125, "1.00 Kbps", "125 B/s"},  // 1000 bits: the next unit
        {1023, "8.18 Kbps", "1.00 KB/s"},
        {1248, "9.98 Kbps", "1.22 KB/s"},
        {1249.5, "10.0 Kbps", "1.22 KB/s"},  // 9.996 would print as "10.00": four figures
        {101376, "811 Kbps", "99.0 KB/s"},
        {124'990, "1.00 Mbps", "122 KB/s"},
        {62'500'000, "500 Mbps", "59.6 MB/s"},
        {125e6, "1.00 Gbps", "119 MB/s"},
        {1.0997666e9, "8.80 Gbps", "1.02 GB/s"},  // the 8.8 Gb/s upload
        {1.25e9, "10.0 Gbps", "1.16 GB/s"},
        {1.25e11, "1.00 Tbps", "116 GB/s"},
        {1e18, "8000000 Tbps", "909495 TB/s"},
        {-3, "0 bps", "0 B/s"},
        {std::numeric_limits<double>::quiet_NaN(), "0 bps", "0 B/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBitRate(c.bytesPerSecond), c.bits) << c.bytesPerSecond;
        EXPECT_EQ(FormatByteRate(c.bytesPerSecond), c.bytes) << c.bytesPerSecond;
    }
    // The first argument follows S: and the second R:, both as bit rates.
    EXPECT_EQ(FormatNetworkSummary(1.0997666e9, 101376), "S: 8.80 Gbps R: 811 Kbps");
    EXPECT_EQ(FormatNetworkSummary(0, 0), "S: 0 bps R: 0 bps");
}

TEST(DeviceTextsTest, DiskFacts) {
    platform::PhysicalDisk disk;
    disk.capacityBytes = 500107862016ull;
    disk.formattedBytes = 0;
    disk.mountPoints = {"/", "/home"};
    disk.systemDisk = true;
    disk.media = platform::DiskMedia::Removable;
    // The two Yes/No lines follow systemDisk and then pageFile, as the flipped flags in the next
    // case show.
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

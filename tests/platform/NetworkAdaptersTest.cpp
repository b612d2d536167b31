#include <gtest/gtest.h>

#include "DeviceFixtures.h"
#include "platform/NetworkLinks.h"

namespace kestrin::platform {
namespace {

using test::AdapterKind;
using test::AddAdapter;

TEST(NetworkAdaptersTest, WiredAndWirelessHardwareInInterfaceOrder) {
    test::FixtureTree tree;
    AddAdapter(tree, "lo", 1, AdapterKind::Virtual, 0, 0, "772");
    AddAdapter(tree, "wlp2s0", 5, AdapterKind::Wireless);
    AddAdapter(tree, "enp0s3", 2, AdapterKind::Wired);
    AddAdapter(tree, "enx00e04c", 9, AdapterKind::Wired);  // a USB Ethernet dongle
    // Not adapters: a VPN tunnel, a WireGuard link, a bridge, a veth pair end,
    // mobile broadband, a PPP link, an InfiniBand port without Ethernet framing.
    AddAdapter(tree, "tun0", 10, AdapterKind::Virtual, 0, 0, "65534");
    AddAdapter(tree, "wg0", 11, AdapterKind::Virtual, 0, 0, "65534");
    AddAdapter(tree, "br0", 12, AdapterKind::Virtual);
    AddAdapter(tree, "veth1a2b", 13, AdapterKind::Virtual);
    AddAdapter(tree, "wwan0", 14, AdapterKind::MobileBroadband);
    AddAdapter(tree, "ppp0", 15, AdapterKind::Wired, 0, 0, "512");
    AddAdapter(tree, "ib0", 16, AdapterKind::Wired, 0, 0, "32");
    // Names: the udev database, the USB product, the driver.
    tree.Write("run/udev/data/n2", "I:1\nE:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet\n");
    tree.MakeDir("sys/bus/usb");
    tree.MakeDir("sys/devices/usb1/1-1/1-1:1.0");
    tree.Write("sys/devices/usb1/1-1/idVendor", "0bda\n");
    tree.Write("sys/devices/usb1/1-1/product", "USB 10/100/1000 LAN\n");
    tree.Symlink("../../../bus/usb", "sys/devices/usb1/1-1/subsystem");
    tree.Remove("sys/class/net/enx00e04c/device");
    tree.Symlink("../../../devices/usb1/1-1/1-1:1.0", "sys/class/net/enx00e04c/device");
    tree.MakeDir("sys/bus/pci/drivers/iwlwifi");
    tree.Symlink("../../../../bus/pci/drivers/iwlwifi", "sys/class/net/wlp2s0/device/driver");

    const auto adapters = ListNetworkAdapters(tree.Paths());
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].interfaceName, "enp0s3");
    EXPECT_EQ(adapters[0].description, "82540EM Gigabit Ethernet");
    EXPECT_FALSE(adapters[0].wireless);
    EXPECT_EQ(adapters[1].interfaceName, "wlp2s0");
    EXPECT_EQ(adapters[1].description, "iwlwifi (wlp2s0)");
    EXPECT_TRUE(adapters[1].wireless);
    EXPECT_EQ(adapters[2].interfaceName, "enx00e04c");
    EXPECT_EQ(adapters[2].description, "USB 10/100/1000 LAN");
    EXPECT_FALSE(adapters[2].wireless);

    EXPECT_EQ(ListInterfaceNames(tree.Paths()).size(), 11u);
    test::FixtureTree empty;
    EXPECT_TRUE(ListNetworkAdapters(empty.Paths()).empty());
    EXPECT_TRUE(ListInterfaceNames(empty.Paths()).empty());
}

TEST(NetworkAdaptersTest, CountersAndLinkSpeed) {
    test::FixtureTree tree;
    AddAdapter(tree, "eth0", 2, AdapterKind::Wired, 18'000'000'000'000'000'000u, 7, "1", "10000");
    AddAdapter(tree, "eth1", 3, AdapterKind::Wired, 1, 2, "1", "-1");
    AddAdapter(tree, "eth2", 4, AdapterKind::Wired);
    tree.Write("sys/class/net/eth2/statistics/rx_bytes", "12 34\n");

    const auto eth0 = ReadAdapterCounters("eth0", tree.Paths());
    ASSERT_TRUE(eth0);
    EXPECT_EQ(eth0->receivedBytes, 18'000'000'000'000'000'000u);  // 64 bits throughout
    EXPECT_EQ(eth0->sentBytes, 7u);
    EXPECT_EQ(eth0->linkBitsPerSecond, 10'000'000'000u);
    const auto eth1 = ReadAdapterCounters("eth1", tree.Paths());
    ASSERT_TRUE(eth1);
    EXPECT_FALSE(eth1->linkBitsPerSecond);  // no link
    EXPECT_FALSE(ReadAdapterCounters("eth2", tree.Paths()));
    EXPECT_FALSE(ReadAdapterCounters("eth9", tree.Paths()));
}

TEST(NetworkAdaptersTest, WirelessSignalFromTheKernelStatistics) {
    test::FixtureTree tree;
    tree.Write("proc/net/wireless",
               "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
               " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
               "wlan0: 0000   70.  -40.  -256        0      0      0      0      0        0\n"
               "wlan1: 0000   35.  216.  -256        0      0      0      0      0        0\n"
               "wlan2: 0000   x   y\n");
    const WirelessLink strong = ReadWirelessLink("wlan0", tree.Paths());
    EXPECT_EQ(strong.signalDbm, -40);
    EXPECT_EQ(strong.qualityPercent, 100);
    const WirelessLink unsignedLevel = ReadWirelessLink("wlan1", tree.Paths());
    EXPECT_EQ(unsignedLevel.signalDbm, -40);
    EXPECT_EQ(unsignedLevel.qualityPercent, 50);
    const WirelessLink broken = ReadWirelessLink("wlan2", tree.Paths());
    EXPECT_FALSE(broken.signalDbm);
    EXPECT_FALSE(broken.qualityPercent);
    EXPECT_FALSE(ReadWirelessLink("wlan3", tree.Paths()).signalDbm);
    EXPECT_TRUE(ReadWirelessLink("wlan0", tree.Paths()).ssid.empty());  // no such interface
}

TEST(NetworkAdaptersTest, AddressesOfTheLoopback) {
    const AdapterAddresses loopback = ReadAdapterAddresses("lo");
    EXPECT_EQ(loopback.ipv4, "127.0.0.1");
    // IPv6 may be switched off on a machine; where it is on, lo has ::1.
    EXPECT_TRUE(loopback.ipv6.empty() || loopback.ipv6 == "::1") << loopback.ipv6;
    const AdapterAddresses none = ReadAdapterAddresses("no-such-if");
    EXPECT_TRUE(none.ipv4.empty());
    EXPECT_TRUE(none.ipv6.empty());
}

}  // namespace
}  // namespace kestrin::platform

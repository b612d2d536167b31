#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "platform/NetworkLinks.h"

namespace kestrin::platform {
namespace {

void Adapter(const test::FixtureTree& tree, const std::string& name, const std::string& type,
             const std::string& speed, std::uint64_t rx, std::uint64_t tx, bool device = true) {
    const std::string dir = "sys/class/net/" + name;
    tree.Write(dir + "/type", type + "\n");
    tree.Write(dir + "/speed", speed + "\n");
    tree.Write(dir + "/statistics/rx_bytes", std::to_string(rx) + "\n");
    tree.Write(dir + "/statistics/tx_bytes", std::to_string(tx) + "\n");
    tree.Write(dir + "/uevent", "INTERFACE=" + name + "\n");
    if (device)
        tree.MakeDir(dir + "/device");
}

TEST(NetworkLinksTest, AddsUpWiredAdaptersWithAKnownSpeed) {
    test::FixtureTree tree;
    Adapter(tree, "eth0", "1", "1000", 100, 50);
    Adapter(tree, "eth1", "1", "100", 7, 3);
    Adapter(tree, "eth2", "1", "-1", 1000, 1000);             // no link
    Adapter(tree, "lo", "772", "", 9999, 9999, false);        // loopback
    Adapter(tree, "veth0", "1", "10000", 9999, 9999, false);  // virtual
    Adapter(tree, "wlan0", "1", "300", 9999, 9999);
    tree.MakeDir("sys/class/net/wlan0/wireless");
    Adapter(tree, "wwan0", "1", "50", 9999, 9999);
    tree.Write("sys/class/net/wwan0/uevent", "DEVTYPE=wwan\n");

    const EthernetTraffic traffic = ReadEthernetTraffic(tree.Paths());
    EXPECT_EQ(traffic.bytes, 160u);
    EXPECT_EQ(traffic.capacityBitsPerSecond, 1'100'000'000u);
}

TEST(NetworkLinksTest, NothingToReadGivesZero) {
    test::FixtureTree tree;
    const EthernetTraffic traffic = ReadEthernetTraffic(tree.Paths());
    EXPECT_EQ(traffic.bytes, 0u);
    EXPECT_EQ(traffic.capacityBitsPerSecond, 0u);
}

}  // namespace
}  // namespace kestrin::platform

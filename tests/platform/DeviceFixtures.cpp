#include "DeviceFixtures.h"

namespace kestrin::platform::test {

void AddDisk(const FixtureTree& tree, const DiskSpec& disk) {
    const std::string dir = "sys/block/" + disk.name;
    const std::string device = "sys/devices/pci0000:00/" + disk.name + "-device";
    tree.MakeDir(device);
    tree.Symlink("../../devices/pci0000:00/" + disk.name + "-device", dir + "/device");
    tree.Write(dir + "/size", std::to_string(disk.sectors) + "\n");
    tree.Write(dir + "/dev", disk.dev + "\n");
    tree.Write(dir + "/removable", disk.removable ? "1\n" : "0\n");
    tree.Write(dir + "/queue/rotational", disk.rotational ? "1\n" : "0\n");
    if (!disk.vendor.empty())
        tree.Write(device + "/vendor", disk.vendor + "  \n");
    if (!disk.model.empty())
        tree.Write(device + "/model", disk.model + "   \n");
    for (const PartitionSpec& part : disk.partitions) {
        const std::string partDir = dir + "/" + part.name;
        tree.Write(partDir + "/partition", std::to_string(part.number) + "\n");
        tree.Write(partDir + "/dev", part.dev + "\n");
        tree.Write(partDir + "/size", std::to_string(part.sectors) + "\n");
    }
}

void AddStacked(const FixtureTree& tree, const std::string& name, const std::string& dev,
                const std::vector<std::string>& slaves, const std::string& mapperName) {
    const std::string dir = "sys/block/" + name;
    tree.Write(dir + "/dev", dev + "\n");
    tree.Write(dir + "/size", "1000\n");
    tree.MakeDir(dir + "/slaves");
    for (const std::string& slave : slaves)
        tree.MakeDir(dir + "/slaves/" + slave);
    if (!mapperName.empty())
        tree.Write(dir + "/dm/name", mapperName + "\n");
}

std::string DiskstatsLine(const std::string& name, std::uint64_t sectorsRead,
                          std::uint64_t sectorsWritten, std::uint64_t busyMs, std::uint64_t ios,
                          std::uint64_t waitMs) {
    // reads merged sectors ms | writes merged sectors ms | in-flight busy weighted
    // | discards ... flushes ...
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    return " 254       0 " + name + " " + n(ios / 2) + " 0 " + n(sectorsRead) + " " +
           n(waitMs / 2) + " " + n(ios - ios / 2) + " 0 " + n(sectorsWritten) + " " +
           n(waitMs - waitMs / 2) + " 0 " + n(busyMs) + " " + n(busyMs) + " 0 0 0 0 0 0\n";
}

void AddAdapter(const FixtureTree& tree, const std::string& name, int ifindex, AdapterKind kind,
                std::uint64_t rx, std::uint64_t tx, const std::string& type,
                const std::string& speed) {
    const std::string dir = "sys/class/net/" + name;
    tree.Write(dir + "/type", type + "\n");
    tree.Write(dir + "/ifindex", std::to_string(ifindex) + "\n");
    tree.Write(dir + "/speed", speed + "\n");
    std::string uevent = "INTERFACE=" + name + "\nIFINDEX=" + std::to_string(ifindex) + "\n";
    if (kind == AdapterKind::Wireless)
        uevent += "DEVTYPE=wlan\n";
    if (kind == AdapterKind::MobileBroadband)
        uevent += "DEVTYPE=wwan\n";
    tree.Write(dir + "/uevent", uevent);
    if (kind != AdapterKind::Virtual)
        tree.MakeDir(dir + "/device");
    if (kind == AdapterKind::Wireless)
        tree.MakeDir(dir + "/phy80211");
    SetAdapterBytes(tree, name, rx, tx);
}

void SetAdapterBytes(const FixtureTree& tree, const std::string& name, std::uint64_t rx,
                     std::uint64_t tx) {
    const std::string dir = "sys/class/net/" + name + "/statistics/";
    tree.Write(dir + "rx_bytes", std::to_string(rx) + "\n");
    tree.Write(dir + "tx_bytes", std::to_string(tx) + "\n");
}

}  // namespace kestrin::platform::test

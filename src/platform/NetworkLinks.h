#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SysPaths.h"

namespace kestrin::platform {

// The wired Ethernet adapters whose link speed is known, taken together.
struct EthernetTraffic {
    std::uint64_t bytes = 0;                  // received plus sent since they came up
    std::uint64_t capacityBitsPerSecond = 0;  // sum of link speeds; 0 when none is known
};

// Reads the adapters' counters and link speeds; all zero when there is none.
EthernetTraffic ReadEthernetTraffic(const SysPaths& paths = {});

// A network adapter of real hardware: wired Ethernet (a USB dongle too) or
// Wi-Fi. Loopback, bridges, tunnels, VPNs, veth pairs and mobile broadband
// are not adapters here.
struct NetworkAdapter {
    std::string interfaceName;
    std::string description;  // the device's model, else "<driver> (<interface>)"
    bool wireless = false;
    int ifindex = 0;
};

// The adapters in interface-index order; empty when none can be read.
std::vector<NetworkAdapter> ListNetworkAdapters(const SysPaths& paths = {});

// The names of every interface, adapter or not, sorted: cheap
// enough to look at every tick for adapters that came or went.
std::vector<std::string> ListInterfaceNames(const SysPaths& paths = {});

struct AdapterCounters {
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    std::optional<std::uint64_t> linkBitsPerSecond;  // empty when unknown
};

std::optional<AdapterCounters> ReadAdapterCounters(const std::string& interfaceName,
                                                   const SysPaths& paths = {});

struct AdapterAddresses {
    std::string ipv4;
    std::string ipv6;  // a global one before a link-local one
};

// The interface's first IPv4 address and its best IPv6 address.
AdapterAddresses ReadAdapterAddresses(const std::string& interfaceName);

struct WirelessLink {
    std::string ssid;              // empty when not associated or unknown
    std::optional<int> signalDbm;  // from the kernel's wireless statistics
    std::optional<int> qualityPercent;
};

WirelessLink ReadWirelessLink(const std::string& interfaceName, const SysPaths& paths = {});

}  // namespace kestrin::platform

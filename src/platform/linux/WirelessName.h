#pragma once

#include <string>

namespace kestrin::platform {

// The network name (SSID) a Wi-Fi interface is associated with; empty when
// it is not, or the driver does not say.
std::string WirelessNetworkName(const std::string& interfaceName);

}  // namespace kestrin::platform

// Kept apart: the wireless extensions' header clashes with the C library's
// interface header that other files use.
#include "platform/linux/WirelessName.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kestrin::platform {

std::string WirelessNetworkName(const std::string& interfaceName) {
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
        return {};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    iwreq request{};
    std::memcpy(request.ifr_ifrn.ifrn_name, interfaceName.c_str(), interfaceName.size());
    request.u.essid.pointer = essid;
    request.u.essid.length = IW_ESSID_MAX_SIZE;
    const int result = ::ioctl(fd, SIOCGIWESSID, &request);
    ::close(fd);
    if (result != 0)
        return {};
    const std::size_t length = std::min<std::size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE);
    return std::string(essid, strnlen(essid, length));
}

}  // namespace kestrin::platform

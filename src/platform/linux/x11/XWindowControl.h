#pragma once

#include <cstdint>
#include <optional>

#include "platform/WindowControl.h"

namespace kestrin::platform {

// Window commands on the X display of the environment, each over a connection of its
// own. With an owner PID, a window whose client is another process is left alone.
bool XControlWindow(std::uint32_t window, WindowCommand command,
                    std::optional<std::uint32_t> ownerPid);
bool XWindowExists(std::uint32_t window);
// Whether an X server answers on the environment's display.
bool XDisplayReachable();

}  // namespace kestrin::platform

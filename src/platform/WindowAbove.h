#pragma once

#include <cstdint>

namespace kestrin::platform {

// Keeps a top-level window of this program above the others, or lets it back
// among them, on the window as it is: a window manager gets the standard state
// request; without one the window's state property is set directly. False
// when no display takes the request (no display, or no such window).
bool SetWindowAbove(std::uint32_t window, bool above);

}  // namespace kestrin::platform

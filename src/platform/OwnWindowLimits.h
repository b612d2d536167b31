#pragma once

#include <string>
#include <string_view>

namespace kestrin::platform {

// What a window system lets a program do with its own top-level window.
struct OwnWindowLimits {
    // It reports where the window is and honours where the program puts it. Where it
    // does not, the program places nothing and keeps the position it last knew.
    bool positionKnown = true;
    // Why the window cannot be kept above the others; empty when it can.
    std::string aboveUnavailable;
};

// windowSystem is the toolkit's name for it ("xcb", "wayland", ...).
OwnWindowLimits OwnWindowLimitsOf(std::string_view windowSystem);

}  // namespace kestrin::platform

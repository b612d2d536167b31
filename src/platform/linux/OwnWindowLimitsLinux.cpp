#include "platform/OwnWindowLimits.h"

namespace kestrin::platform {

OwnWindowLimits OwnWindowLimitsOf(std::string_view windowSystem) {
    if (windowSystem != "wayland")
        return {};
    // The core protocols have no global coordinates and no stacking request: the
    // compositor alone places and stacks windows.
    return {false,
            "This Wayland desktop places and stacks the windows itself: "
            "a program cannot keep its window above the others."};
}

}  // namespace kestrin::platform

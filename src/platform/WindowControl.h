#pragma once

#include <cstdint>

namespace kestrin::platform {

// What the user can ask of another program's top-level window.
enum class WindowCommand {
    Close,         // ask the program to close it, as a window manager's close button does
    SwitchTo,      // restore it if minimised, raise it and give it the focus
    BringToFront,  // raise it above the others
    Minimize,
    Maximize,
};

// Carries the command out on the window as it is: where a window manager runs, by the
// standard requests to it; without one, directly on the window (the close request then
// goes to the program, when the window takes one). False when no display takes the
// request: no display, no such window, or a window that cannot be asked to close.
bool ControlWindow(std::uint32_t window, WindowCommand command);

// Whether the window still exists on the display; false without a display.
bool WindowExists(std::uint32_t window);

}  // namespace kestrin::platform

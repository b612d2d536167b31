#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrin::platform {

// What the user can ask of another program's top-level window.
enum class WindowCommand {
    Close,         // ask the program to close it, as a window manager's close button does
    SwitchTo,      // restore it if minimised, raise it and give it the focus
    BringToFront,  // raise it above the others
    Minimize,
    Maximize,
};

// The process a command's window is meant to belong to, by PID and start time (100-ns
// units since boot, as ProcessHandle::StartTime gives it).
struct WindowOwner {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;
};

// Carries the command out on the window as it is: where a window manager runs, by the
// standard requests to it; without one, directly on the window (the close request then
// goes to the program, when the window takes one). False when no display takes the
// request: no display, no such window, or a window that cannot be asked to close. With
// an owner, also false when the window now belongs to another process, or that process
// has ended: a window id may have been handed on meanwhile.
bool ControlWindow(std::uint32_t window, WindowCommand command,
                   const std::optional<WindowOwner>& owner = std::nullopt);

// Whether the window still exists on the display; false without a display.
bool WindowExists(std::uint32_t window);

// Whether this desktop lets a program carry the command out on other programs' windows;
// when not, a sentence for the user saying why.
struct WindowCommandSupport {
    bool works = false;
    std::string reason;  // empty when it works
};
WindowCommandSupport SupportFor(WindowCommand command);

}  // namespace kestrin::platform

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::platform {

// One top-level window as the process views need it.
struct TopLevelWindow {
    // The window's id on the display; where the display names windows otherwise, a
    // number given to each, never reused while the program runs.
    std::uint32_t handle = 0;
    std::uint32_t pid = 0;   // owning process; 0 when unknown
    std::string title;       // UTF-8
    bool visible = false;    // shown or minimised
    bool resizable = false;  // the user can resize it (has a sizing border)
    bool hasParentOrOwner = false;
    // A window the user sees and can switch to: one the window manager manages, or
    // without a window manager a shown window with a title; never an override-redirect,
    // input-only or helper window (panel, menu, tooltip, or one kept off the taskbar).
    bool switchable = false;
    std::string appId;  // which program it says it is: WM_CLASS's class, or the app id
    // It has left the window manager's ping unanswered for five seconds; only where the
    // snapshot asks (WindowSnapshotter::PingWindows) and the display lets a program ask
    // (X11), else never set.
    bool notResponding = false;
};

// Window-system objects a process holds on the display.
struct GuiResources {
    std::uint32_t userObjects = 0;  // windows
    std::uint32_t gdiObjects = 0;   // pixmaps, graphics contexts, fonts, cursors, colour maps, ...
};

// The top-level windows of the display in stacking order, top first (where the
// compositor keeps the order to itself: the most recently active first); empty
// without a display. Opens a connection for this one call: code that asks on
// every refresh keeps a WindowSnapshotter instead.
std::vector<TopLevelWindow> TopLevelWindows();

// Objects held by the display clients of one process; zeros without a display.
GuiResources GuiResourceCounts(std::uint32_t pid);

}  // namespace kestrin::platform

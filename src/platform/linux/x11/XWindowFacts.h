#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "platform/TopLevelWindows.h"
#include "platform/linux/x11/XConnection.h"

namespace kestrin::platform {

// What one window's attributes and properties say, before the client's PID is known.
struct XWindowFacts {
    bool exists = false;  // false when the window went away meanwhile
    bool mapped = false;
    bool viewable = false;  // mapped, and so are all its ancestors
    // Never a window to switch to: override-redirect, input-only, a panel, menu, tooltip
    // or other helper type, or kept off the taskbar.
    bool helper = false;
    bool pingable = false;  // lists _NET_WM_PING in WM_PROTOCOLS
    TopLevelWindow window;  // pid from _NET_WM_PID only
};

// One round trip for all windows: every request is sent before the first reply is read.
std::vector<XWindowFacts> QueryWindowFacts(const XConnection& x,
                                           const std::vector<xcb_window_t>& windows);

}  // namespace kestrin::platform

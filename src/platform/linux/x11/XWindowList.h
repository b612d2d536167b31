#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/TopLevelWindows.h"
#include "platform/linux/x11/XWindowPings.h"

namespace kestrin::platform {

class XConnection;

// The X display's top-level windows and its clients' resource counts over one
// connection, reopened when it was lost. Calls on one object must not overlap.
class XWindowList {
public:
    // An empty display name means the DISPLAY of the environment.
    explicit XWindowList(std::string display);
    ~XWindowList();
    XWindowList(const XWindowList&) = delete;
    XWindowList& operator=(const XWindowList&) = delete;

    // Top-level windows in stacking order, top first; empty without a display.
    std::vector<TopLevelWindow> Snapshot();
    // Pings the windows at each snapshot while on (see XWindowPings).
    void PingWindows(bool on);
    // One entry per PID, in the same order; zeros without a display.
    std::vector<GuiResources> ResourceCounts(std::span<const std::uint32_t> pids);

private:
    // The live connection, reopened when it was lost; null without a display.
    XConnection* Connected();

    std::string m_display;
    std::unique_ptr<XConnection> m_connection;
    // The window manager's check window as last seen alive; asked about with the root's
    // facts, so a manager that is still there costs no extra round trip.
    std::uint32_t m_managerCheck = 0;
    bool m_pingsWanted = false;
    XWindowPings m_pings;
};

}  // namespace kestrin::platform

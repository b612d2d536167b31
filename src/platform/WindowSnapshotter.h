#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/TopLevelWindows.h"

namespace kestrin::platform {

// Keeps the connection to the display for repeated window snapshots, so a refresh tick
// costs no connection set-up: on X11 two batched round trips; where the compositor
// announces its windows, a copy of the list it keeps up to date. Safe to use from any
// thread; calls on one object are serialised. A lost display is reconnected on the next
// call.
class WindowSnapshotter {
public:
    // An empty display name means the session's own display (the compositor's window
    // list where it offers one, else the X display); a name is an X display's.
    explicit WindowSnapshotter(std::string display = {});
    ~WindowSnapshotter();
    WindowSnapshotter(const WindowSnapshotter&) = delete;
    WindowSnapshotter& operator=(const WindowSnapshotter&) = delete;

    // Top-level windows in stacking order, top first; empty without a display.
    std::vector<TopLevelWindow> Snapshot();

    // While on, each snapshot also pings the windows that take part in the window
    // manager's ping and marks those that have not answered for five seconds (X11 only;
    // elsewhere the compositor keeps that to itself). A program only pings while a view
    // that shows the answers is on screen.
    void PingWindows(bool on);

    // Display objects of a process; counted where the display tells them (X11), else 0.
    GuiResources ResourceCounts(std::uint32_t pid);
    // One entry per PID, in the same order; one batch of requests for all.
    std::vector<GuiResources> ResourceCounts(std::span<const std::uint32_t> pids);

private:
    struct Backends;
    std::unique_ptr<Backends> m_backends;
};

}  // namespace kestrin::platform

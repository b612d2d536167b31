#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/TopLevelWindows.h"

namespace kestrin::platform {

class XConnection;

// Keeps one connection to the display for repeated window snapshots, so a
// refresh tick costs two batched round trips and no connection set-up. Safe to
// use from any thread; calls on one object are serialised. A lost display is
// reconnected on the next call.
class WindowSnapshotter {
public:
    // An empty display name means the session's default display.
    explicit WindowSnapshotter(std::string display = {});
    ~WindowSnapshotter();
    WindowSnapshotter(const WindowSnapshotter&) = delete;
    WindowSnapshotter& operator=(const WindowSnapshotter&) = delete;

    // Top-level windows in stacking order, top first; empty without a display.
    std::vector<TopLevelWindow> Snapshot();

    GuiResources ResourceCounts(std::uint32_t pid);
    // One entry per PID, in the same order; one batch of requests for all.
    std::vector<GuiResources> ResourceCounts(std::span<const std::uint32_t> pids);

private:
    // The live connection, reopened when it was lost; null without a display.
    XConnection* Connected();

    std::string m_display;
    std::mutex m_mutex;
    std::unique_ptr<XConnection> m_connection;
};

}  // namespace kestrin::platform

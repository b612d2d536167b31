#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/TopLevelWindows.h"

namespace kestrin::platform {

class XConnection;

// Asks the windows that take part in the window manager's ping (_NET_WM_PING in
// WM_PROTOCOLS) whether their program still handles its events: one client message per
// window every few seconds, sent without waiting. The answers go to the root window,
// where this connection listens for the root's structure events (never for the
// redirection that is the window manager's); they are read from the connection's event
// queue at the next update, so nothing here waits on the server.
class XWindowPings {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPingInterval = std::chrono::seconds(3);
    static constexpr Clock::duration kPatience = std::chrono::seconds(5);

    // Starts or stops listening on the root; stopping forgets every ping.
    void Listen(const XConnection& x, bool on);
    bool Listening() const { return m_listening; }

    // Reads the answers that came in, pings the windows that are due and marks the windows
    // that have left a ping unanswered for kPatience. `pingable[i]` says whether windows[i]
    // takes part in the ping.
    void Update(const XConnection& x, std::vector<TopLevelWindow>& windows,
                const std::vector<bool>& pingable, Clock::time_point now);

private:
    struct Ping {
        Clock::time_point sent{};
        std::uint32_t timestamp = 0;  // of the ping last sent
        bool waiting = false;
        bool seen = false;  // still in the last snapshot
    };
    void ReadAnswers(const XConnection& x);
    void Answered(xcb_window_t window, std::uint32_t timestamp);
    std::uint32_t Send(const XConnection& x, xcb_window_t window);

    std::unordered_map<xcb_window_t, Ping> m_pings;
    std::uint32_t m_timestamp = 0;
    bool m_listening = false;
};

}  // namespace kestrin::platform

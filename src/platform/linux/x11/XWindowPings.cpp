#include "platform/linux/x11/XWindowPings.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/x11/XConnection.h"

namespace kestrin::platform {

void XWindowPings::Listen(const XConnection& x, bool on) {
    if (on == m_listening)
        return;
    m_listening = on;
    // The answers are sent to the root, some toolkits for the structure events of its
    // children, others (Qt) for those of the root itself: both are taken. The redirect
    // mask both also name belongs to the window manager.
    const std::uint32_t mask =
        on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
           : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x.Get(), x.Root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.Get());
    if (!on) {
        m_pings.clear();
        ReadAnswers(x);  // drop what came meanwhile
    }
}

void XWindowPings::ReadAnswers(const XConnection& x) {
    const XAtoms& atoms = x.Atoms();
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.Get())) {
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 32 && message->type == atoms.wmProtocols &&
                message->data.data32[0] == atoms.netWmPing) {
                Answered(message->data.data32[2], message->data.data32[1]);
            }
        }
        std::free(event);
    }
}

// Any answer of the window, to our ping or the window manager's, shows that its program
// handles its events. Older programs may clear the window field: then the time stamp of
// our ping names it.
void XWindowPings::Answered(xcb_window_t window, std::uint32_t timestamp) {
    if (const auto found = m_pings.find(window); found != m_pings.end()) {
        found->second.waiting = false;
        return;
    }
    for (auto& [handle, ping] : m_pings) {
        if (ping.waiting && ping.timestamp == timestamp)
            ping.waiting = false;
    }
}

std::uint32_t XWindowPings::Send(const XConnection& x, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.Atoms().wmProtocols;
    message.data.data32[0] = x.Atoms().netWmPing;
    // The program sends the time stamp back as it is; never 0 (CurrentTime).
    if (++m_timestamp == 0)
        m_timestamp = 1;
    message.data.data32[1] = m_timestamp;
    message.data.data32[2] = window;
    char bytes[32];
    static_assert(sizeof message == sizeof bytes);
    std::memcpy(bytes, &message, sizeof bytes);
    xcb_send_event(x.Get(), 0, window, XCB_EVENT_MASK_NO_EVENT, bytes);
    return m_timestamp;
}

void XWindowPings::Update(const XConnection& x, std::vector<TopLevelWindow>& windows,
                          const std::vector<bool>& pingable, Clock::time_point now) {
    if (!m_listening)
        return;
    ReadAnswers(x);
    for (auto& [handle, ping] : m_pings)
        ping.seen = false;
    bool sent = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        TopLevelWindow& window = windows[i];
        if (!pingable[i] || !window.switchable || !window.visible)
            continue;
        const auto [found, added] = m_pings.try_emplace(window.handle);
        Ping& ping = found->second;
        ping.seen = true;
        if (ping.waiting) {
            window.notResponding = now - ping.sent >= kPatience;
        } else if (added || now - ping.sent >= kPingInterval) {
            ping.timestamp = Send(x, window.handle);
            ping.sent = now;
            ping.waiting = sent = true;
        }
    }
    std::erase_if(m_pings, [](const auto& entry) { return !entry.second.seen; });
    if (sent)
        xcb_flush(x.Get());
}

}  // namespace kestrin::platform

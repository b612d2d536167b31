/*
 * Runs a second X client that builds test windows with the properties a `TestWindowSpec` asks for,
 * and answers or holds the window manager's `_NET_WM_PING` messages. One xcb connection, its first
 * screen's root and its root depth are shared by every method. Requests that must have taken
 * effect before the test goes on end in `Sync`, a round trip to the server. `AnswerPings` keeps
 * pings it was not told to answer in `m_held` and offers them again on the next call. It also
 * keeps a per-window count that `PingsFor` reads.
 */
#include "XTestClient.h"

#include <algorithm>
#include <cstdlib>

namespace kestrin::platform::test {

XTestClient::XTestClient(const std::string& display) {
    m_connection = xcb_connect(display.c_str(), nullptr);
    if (!IsConnected()) {
        return;
    }
    // Only the first screen is used; after a failed connect the root stays `XCB_WINDOW_NONE` and
    // the depth stays 0.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_depth = screen->root_depth;
}

XTestClient::~XTestClient() {
    xcb_disconnect(m_connection);
}

bool XTestClient::IsConnected() const {
    return xcb_connection_has_error(m_connection) == 0;
}

// Every window gets the same geometry: 200x100 at (10,10) with no border. All properties are
// written before the map, so the window manager finds them when it first sees the window.
xcb_window_t XTestClient::CreateWindow(const TestWindowSpec& spec) {
    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t overrideRedirect = spec.overrideRedirect ? 1 : 0;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, 200, 100, 0,
                      spec.inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    if (spec.wmName) {
        SetProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, spec.wmName->size(),
                    spec.wmName->data());
    }
    if (spec.netWmName) {
        SetProperty(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8, spec.netWmName->size(),
                    spec.netWmName->data());
    }
    if (spec.netWmPid) {
        SetProperty(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &*spec.netWmPid);
    }
    if (spec.sizeLimits) {
        // flags PMinSize | PMaxSize, 4 obsolete fields, minimum, maximum, then the rest.
        const auto& [minWidth, minHeight, maxWidth, maxHeight] = *spec.sizeLimits;
        // The 18 words follow the layout of WM_SIZE_HINTS, and the unlisted words are zero. For
        // SizeLimits(100, 50, 400, 300), words 5 to 8 are 100, 50, 400, 300, and word 0 is 0x30
        // (bits 4 and 5).
        const std::uint32_t hints[18] = {
            (1u << 4) | (1u << 5), 0, 0, 0, 0, minWidth, minHeight, maxWidth, maxHeight};
        SetProperty(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    if (spec.windowType) {
        const xcb_atom_t type = Atom(*spec.windowType);
        SetProperty(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (spec.skipTaskbar) {
        const xcb_atom_t state = Atom("_NET_WM_STATE_SKIP_TASKBAR");
        SetProperty(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    }
    if (spec.transientFor != XCB_WINDOW_NONE) {
        SetProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &spec.transientFor);
    }
    if (spec.pingable) {
        const xcb_atom_t ping = Atom("_NET_WM_PING");
        SetProperty(window, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &ping);
    }
    if (spec.wmClass) {
        SetProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, spec.wmClass->size(),
                    spec.wmClass->data());
    }
    if (spec.mapped) {
        xcb_map_window(m_connection, window);
    }
    // Without this the caller could query or ping a window the server has not yet created or
    // mapped.
    Sync();
    return window;
}

void XTestClient::Raise(xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Sync();
}

void XTestClient::Destroy(xcb_window_t window) {
    xcb_destroy_window(m_connection, window);
    Sync();
}

xcb_pixmap_t XTestClient::CreatePixmap() {
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_create_pixmap(m_connection, m_depth, pixmap, m_root, 16, 16);
    Sync();
    return pixmap;
}

void XTestClient::SetWindows(xcb_window_t window, const std::string& property,
                             const std::vector<xcb_window_t>& value) {
    SetProperty(window, Atom(property), XCB_ATOM_WINDOW, 32, value.size(), value.data());
    Sync();
}

void XTestClient::SetWmState(xcb_window_t window, std::uint32_t state) {
    // WM_STATE holds the state and then an icon window, here none; its type atom is WM_STATE
    // itself.
    const std::uint32_t value[2] = {state, XCB_WINDOW_NONE};
    const xcb_atom_t wmState = Atom("WM_STATE");
    SetProperty(window, wmState, wmState, 32, 2, value);
    Sync();
}

void XTestClient::Sync() {
    // Replies arrive in request order, so getting this reply means every earlier request has been
    // handled. The reply itself is discarded.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_atom_t XTestClient::Atom(const std::string& name) {
    const auto cookie = xcb_intern_atom(m_connection, 0, name.size(), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    // A failed intern yields `XCB_ATOM_NONE`, which callers pass on to the server unchecked.
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void XTestClient::SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                              std::uint32_t count, const void* data) {
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, format, count,
                        data);
}

void XTestClient::AnswerPings(const std::vector<xcb_window_t>& answer,
                              const std::vector<xcb_window_t>& forget,
                              const std::vector<xcb_window_t>& answerAsQt) {
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t ping = Atom("_NET_WM_PING");
    const auto listed = [](const std::vector<xcb_window_t>& list, xcb_window_t window) {
        return std::find(list.begin(), list.end(), window) != list.end();
    };
    // Starts with the pings held back by earlier calls and leaves `m_held` empty, ready to be
    // refilled below.
    std::vector<xcb_client_message_event_t> messages;
    messages.swap(m_held);
    // Drains every event queued so far without blocking; events that are not pings are freed and
    // dropped.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // The mask strips the send-event bit, which is set on messages delivered through
        // SendEvent.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == protocols &&
            message->data.data32[0] == ping) {
            messages.push_back(*message);
            // Pings are counted once, when they are read from the queue. A held ping is not
            // counted again when it is re-examined later.
            auto counted = std::find_if(
                m_pings.begin(), m_pings.end(),
                [message](const auto& entry) { return entry.first == message->window; });
            if (counted == m_pings.end())
                m_pings.emplace_back(message->window, 1);
            else
                ++counted->second;
        }
        std::free(event);
    }
    for (xcb_client_message_event_t message : messages) {
        const xcb_window_t window = message.window;
        // A ping whose window is in none of the three lists goes back to `m_held` unchanged.
        if (!listed(answer, window) && !listed(forget, window) && !listed(answerAsQt, window)) {
            m_held.push_back(message);
            continue;
        }
        // The reply is the same client message addressed to the root, with the send-event bit
        // cleared from its type.
        message.response_type = XCB_CLIENT_MESSAGE;
        message.window = m_root;
        // Word 2 of a ping carries the pinged window; zeroing it mimics a reply that omits it.
        if (listed(forget, window))
            message.data.data32[2] = 0;
        // For `answerAsQt`, the event goes to clients selecting structure events on the root
        // itself; otherwise it goes to those selecting events on the root's children. Both masks
        // include substructure redirect.
        const std::uint32_t mask =
            listed(answerAsQt, window)
                ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT
                : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_send_event(m_connection, 0, m_root, mask, reinterpret_cast<const char*>(&message));
    }
    // Only a flush, not `Sync`: the replies are sent, but nothing waits for the window manager to
    // act on them.
    xcb_flush(m_connection);
}

// Linear search over the per-window counts; a window never pinged gives 0.
int XTestClient::PingsFor(xcb_window_t window) const {
    for (const auto& [pinged, count] : m_pings) {
        if (pinged == window)
            return count;
    }
    return 0;
}

}  // namespace kestrin::platform::test

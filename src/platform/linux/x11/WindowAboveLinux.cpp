#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/WindowAbove.h"
#include "platform/linux/x11/XConnection.h"

namespace kestrin::platform {
namespace {

// EWMH actions of a _NET_WM_STATE request, and the source "an application".
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kMaxStateAtoms = 64;

struct StateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
};

StateAtoms InternStateAtoms(xcb_connection_t* connection) {
    return {InternAtom(connection, "_NET_WM_STATE"), InternAtom(connection, "_NET_WM_STATE_ABOVE")};
}

// The atoms of the window's _NET_WM_STATE; nullopt when the window does not exist.
std::optional<std::vector<xcb_atom_t>> ReadState(const XConnection& x, xcb_window_t window,
                                                 xcb_atom_t state) {
    const auto cookie =
        xcb_get_property(x.Get(), 0, window, state, XCB_ATOM_ATOM, 0, kMaxStateAtoms);
    auto reply = TakeReply(xcb_get_property_reply(x.Get(), cookie, nullptr));
    if (!reply)
        return std::nullopt;
    std::vector<xcb_atom_t> atoms;
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return atoms;
}

// A window manager has taken the window on: it set WM_STATE on it.
bool IsManaged(const XConnection& x, xcb_window_t window) {
    const auto cookie = xcb_get_property(x.Get(), 0, window, x.Atoms().wmState, XCB_ATOM_ANY, 0, 2);
    auto reply = TakeReply(xcb_get_property_reply(x.Get(), cookie, nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// The window manager owns the window's state: ask it to change.
void RequestState(const XConnection& x, xcb_window_t window, const StateAtoms& atoms, bool above) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.state;
    event.data.data32[0] = above ? kStateAdd : kStateRemove;
    event.data.data32[1] = atoms.above;
    event.data.data32[2] = 0;
    event.data.data32[3] = kSourceApplication;
    xcb_send_event(x.Get(), 0, x.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// No window manager looks after the window: its property is the state.
void WriteState(const XConnection& x, xcb_window_t window, const StateAtoms& atoms,
                std::vector<xcb_atom_t> current, bool above) {
    std::erase(current, atoms.above);
    if (above)
        current.push_back(atoms.above);
    xcb_change_property(x.Get(), XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
}

}  // namespace

bool SetWindowAbove(std::uint32_t window, bool above) {
    const auto x = XConnection::Open({});
    if (!x || window == XCB_WINDOW_NONE)
        return false;
    const StateAtoms atoms = InternStateAtoms(x->Get());
    if (atoms.state == XCB_ATOM_NONE || atoms.above == XCB_ATOM_NONE)
        return false;
    auto current = ReadState(*x, window, atoms.state);
    if (!current)
        return false;
    if (IsManaged(*x, window)) {
        RequestState(*x, window, atoms, above);
    } else {
        WriteState(*x, window, atoms, std::move(*current), above);
    }
    // A round trip, so the request has reached the server before the connection closes.
    free(xcb_get_input_focus_reply(x->Get(), xcb_get_input_focus(x->Get()), nullptr));
    return !x->Broken();
}

}  // namespace kestrin::platform

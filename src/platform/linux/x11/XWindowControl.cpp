#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/linux/x11/XConnection.h"
#include "platform/linux/x11/XWindowControl.h"

namespace kestrin::platform {
namespace {

// ICCCM window states and EWMH request details.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kSourcePager = 2;  // a tool acting for the user
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kStackAbove = 0;
constexpr std::uint32_t kMaxListLongs = 4096;

std::optional<std::vector<std::uint32_t>> ReadList(const XConnection& x, xcb_window_t window,
                                                   xcb_atom_t property, xcb_atom_t type) {
    const auto cookie = xcb_get_property(x.Get(), 0, window, property, type, 0, kMaxListLongs);
    auto reply = TakeReply(xcb_get_property_reply(x.Get(), cookie, nullptr));
    if (!reply)
        return std::nullopt;
    std::vector<std::uint32_t> values;
    if (reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

bool Contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A window manager looks after the window: it lists it among its clients.
bool IsManaged(const XConnection& x, xcb_window_t window) {
    for (const xcb_atom_t list : {x.Atoms().clientList, x.Atoms().clientListStacking}) {
        const auto clients = ReadList(x, x.Root(), list, XCB_ATOM_WINDOW);
        if (clients && Contains(*clients, window))
            return true;
    }
    return false;
}

void SendClientMessage(const XConnection& x, xcb_window_t destination, std::uint32_t eventMask,
                       xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(x.Get(), 0, destination, eventMask, reinterpret_cast<const char*>(&event));
}

// A request to the window manager, sent as the EWMH asks: to the root, for the manager.
void AskWindowManager(const XConnection& x, xcb_window_t window, const char* message,
                      std::initializer_list<std::uint32_t> data) {
    SendClientMessage(x, x.Root(),
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                      window, InternAtom(x.Get(), message), data);
}

bool ManagedCommand(const XConnection& x, xcb_window_t window, WindowCommand command) {
    switch (command) {
        case WindowCommand::Close:
            AskWindowManager(x, window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, kSourcePager});
            return true;
        case WindowCommand::SwitchTo:
            AskWindowManager(x, window, "_NET_ACTIVE_WINDOW",
                             {kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
            return true;
        case WindowCommand::BringToFront:
            AskWindowManager(x, window, "_NET_RESTACK_WINDOW",
                             {kSourcePager, XCB_WINDOW_NONE, kStackAbove});
            return true;
        case WindowCommand::Minimize:
            AskWindowManager(x, window, "WM_CHANGE_STATE", {kIconicState});
            return true;
        case WindowCommand::Maximize:
            AskWindowManager(x, window, "_NET_WM_STATE",
                             {kStateAdd, InternAtom(x.Get(), "_NET_WM_STATE_MAXIMIZED_VERT"),
                              InternAtom(x.Get(), "_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager});
            return true;
    }
    return false;
}

void WriteWmState(const XConnection& x, xcb_window_t window, std::uint32_t state) {
    const std::uint32_t value[] = {state, XCB_WINDOW_NONE};
    xcb_change_property(x.Get(), XCB_PROP_MODE_REPLACE, window, x.Atoms().wmState,
                        x.Atoms().wmState, 32, 2, value);
}

void Raise(const XConnection& x, xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.Get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

// No window manager: act on the window the way one would, so that a minimised window
// still counts as the user's (it keeps the iconic state) and comes back on Switch to.
bool PlainCommand(const XConnection& x, xcb_window_t window, WindowCommand command) {
    xcb_connection_t* c = x.Get();
    switch (command) {
        case WindowCommand::Close: {
            const xcb_atom_t protocols = InternAtom(c, "WM_PROTOCOLS");
            const xcb_atom_t deleteWindow = InternAtom(c, "WM_DELETE_WINDOW");
            const auto offered = ReadList(x, window, protocols, XCB_ATOM_ATOM);
            if (!offered || !Contains(*offered, deleteWindow))
                return false;  // the program cannot be asked; only its end closes it
            // Delivered to the program that made the window, as a window manager does.
            SendClientMessage(x, window, XCB_EVENT_MASK_NO_EVENT, window, protocols,
                              {deleteWindow, XCB_CURRENT_TIME});
            return true;
        }
        case WindowCommand::SwitchTo:
            WriteWmState(x, window, kNormalState);
            xcb_map_window(c, window);
            Raise(x, window);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            return true;
        case WindowCommand::BringToFront:
            Raise(x, window);
            return true;
        case WindowCommand::Minimize:
            WriteWmState(x, window, kIconicState);
            xcb_unmap_window(c, window);
            return true;
        case WindowCommand::Maximize: {
            const auto root =
                TakeReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, x.Root()), nullptr));
            if (!root)
                return false;
            const std::uint32_t geometry[] = {0, 0, root->width, root->height};
            xcb_configure_window(c, window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 geometry);
            const xcb_atom_t state = InternAtom(c, "_NET_WM_STATE");
            std::vector<std::uint32_t> atoms =
                ReadList(x, window, state, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
            for (const char* name :
                 {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
                const xcb_atom_t atom = InternAtom(c, name);
                if (!Contains(atoms, atom))
                    atoms.push_back(atom);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
            WriteWmState(x, window, kNormalState);
            xcb_map_window(c, window);
            return true;
        }
    }
    return false;
}

bool Exists(const XConnection& x, xcb_window_t window) {
    const auto cookie = xcb_get_window_attributes(x.Get(), window);
    return TakeReply(xcb_get_window_attributes_reply(x.Get(), cookie, nullptr)) != nullptr;
}

// The PID of the client that made the window as the server knows it, else the one the
// window states; 0 when neither says.
std::uint32_t WindowPid(const XConnection& x, xcb_window_t window) {
    if (x.HasClientIds()) {
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto reply = TakeReply(xcb_res_query_client_ids_reply(
            x.Get(), xcb_res_query_client_ids(x.Get(), 1, &spec), nullptr));
        if (reply) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    if (const std::uint32_t pid = *xcb_res_client_id_value_value(it.data))
                        return pid;
                }
            }
        }
    }
    const auto pids = ReadList(x, window, x.Atoms().netWmPid, XCB_ATOM_CARDINAL);
    return pids && !pids->empty() ? pids->front() : 0;
}

}  // namespace

bool XControlWindow(std::uint32_t window, WindowCommand command,
                    std::optional<std::uint32_t> ownerPid) {
    const auto x = XConnection::Open({});
    if (!x || window == XCB_WINDOW_NONE || !Exists(*x, window))
        return false;
    if (ownerPid && WindowPid(*x, window) != *ownerPid)
        return false;
    const bool done = IsManaged(*x, window) ? ManagedCommand(*x, window, command)
                                            : PlainCommand(*x, window, command);
    // A round trip, so the requests have reached the server before the connection closes.
    free(xcb_get_input_focus_reply(x->Get(), xcb_get_input_focus(x->Get()), nullptr));
    return done && !x->Broken();
}

bool XWindowExists(std::uint32_t window) {
    const auto x = XConnection::Open({});
    return x && window != XCB_WINDOW_NONE && Exists(*x, window);
}

bool XDisplayReachable() {
    return XConnection::Open({}) != nullptr;
}

}  // namespace kestrin::platform

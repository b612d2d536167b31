#include "platform/linux/x11/XConnection.h"

#include <xcb/res.h>

#include <array>
#include <cstring>
#include <utility>

namespace kestrin::platform {

namespace {

xcb_screen_t* ScreenOf(const xcb_setup_t* setup, int screenNumber) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            return it.data;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<XConnection> XConnection::Open(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* raw = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect never returns null; a failed connection is an error object to disconnect.
    std::unique_ptr<XConnection> connection(new XConnection(raw));
    if (connection->Broken()) {
        return nullptr;
    }
    connection->Initialise(screenNumber);
    if (connection->Broken() || connection->m_root == XCB_WINDOW_NONE) {
        return nullptr;
    }
    return connection;
}

XConnection::~XConnection() {
    xcb_disconnect(m_connection);
}

void XConnection::Initialise(int screenNumber) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const xcb_screen_t* screen = ScreenOf(setup, screenNumber);
    if (screen == nullptr) {
        return;
    }
    m_root = screen->root;
    m_resourceIdMask = setup->resource_id_mask;
    InternAtoms();
    QueryClientIdSupport();
}

void XConnection::InternAtoms() {
    const std::array<std::pair<const char*, xcb_atom_t*>, 22> names = {{
        {"_NET_CLIENT_LIST", &m_atoms.clientList},
        {"_NET_CLIENT_LIST_STACKING", &m_atoms.clientListStacking},
        {"_NET_WM_WINDOW_TYPE", &m_atoms.netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &m_atoms.typeNormal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &m_atoms.typeDialog},
        {"_NET_WM_STATE", &m_atoms.netWmState},
        {"_NET_WM_STATE_SKIP_TASKBAR", &m_atoms.stateSkipTaskbar},
        {"_NET_WM_PID", &m_atoms.netWmPid},
        {"_NET_WM_NAME", &m_atoms.netWmName},
        {"UTF8_STRING", &m_atoms.utf8String},
        {"WM_STATE", &m_atoms.wmState},
        {"_NET_SUPPORTING_WM_CHECK", &m_atoms.supportingWmCheck},
        {"WM_PROTOCOLS", &m_atoms.wmProtocols},
        {"_NET_WM_PING", &m_atoms.netWmPing},
        {"WINDOW", &m_atoms.window},
        {"PIXMAP", &m_atoms.pixmap},
        {"GC", &m_atoms.gc},
        {"FONT", &m_atoms.font},
        {"CURSOR", &m_atoms.cursor},
        {"COLORMAP", &m_atoms.colormap},
        {"PICTURE", &m_atoms.picture},
        {"GLYPHSET", &m_atoms.glyphSet},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].first;
        cookies[i] =
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto reply = TakeReply(xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
        if (reply) {
            *names[i].second = reply->atom;
        }
    }
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto reply = TakeReply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void XConnection::QueryClientIdSupport() {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(m_connection, &xcb_res_id);
    if (extension == nullptr || !extension->present) {
        return;
    }
    const auto cookie = xcb_res_query_version(m_connection, 1, 2);
    auto version = TakeReply(xcb_res_query_version_reply(m_connection, cookie, nullptr));
    m_hasClientIds = version && (version->server_major > 1 ||
                                 (version->server_major == 1 && version->server_minor >= 2));
}

}  // namespace kestrin::platform

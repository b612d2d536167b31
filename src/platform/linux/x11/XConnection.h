#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace kestrin::platform {

// Atoms the window and resource queries use, interned once per connection.
struct XAtoms {
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t typeNormal = XCB_ATOM_NONE;
    xcb_atom_t typeDialog = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t stateSkipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t netWmPing = XCB_ATOM_NONE;
    // Resource type names of the X resource extension.
    xcb_atom_t window = XCB_ATOM_NONE;
    xcb_atom_t pixmap = XCB_ATOM_NONE;
    xcb_atom_t gc = XCB_ATOM_NONE;
    xcb_atom_t font = XCB_ATOM_NONE;
    xcb_atom_t cursor = XCB_ATOM_NONE;
    xcb_atom_t colormap = XCB_ATOM_NONE;
    xcb_atom_t picture = XCB_ATOM_NONE;
    xcb_atom_t glyphSet = XCB_ATOM_NONE;
};

// A reply of xcb, freed with free().
template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XReply<T> TakeReply(T* reply) {
    return XReply<T>(reply, &std::free);
}

// The atom of that name, interned with one round trip; XCB_ATOM_NONE when the
// server does not answer.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name);

// One xcb connection with what every query needs: the default screen's root,
// the interned atoms and whether the server can name a client's PID.
class XConnection {
public:
    // Empty display name: the DISPLAY of the environment. Null when no server answers.
    static std::unique_ptr<XConnection> Open(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* Get() const { return m_connection; }
    bool Broken() const { return xcb_connection_has_error(m_connection) != 0; }
    xcb_window_t Root() const { return m_root; }
    const XAtoms& Atoms() const { return m_atoms; }
    // The resource extension answers client PIDs (version 1.2 and later).
    bool HasClientIds() const { return m_hasClientIds; }
    // Bits of an XID that number the resource within its client; the rest names the client.
    std::uint32_t ClientBase(std::uint32_t xid) const { return xid & ~m_resourceIdMask; }

private:
    explicit XConnection(xcb_connection_t* connection) : m_connection(connection) {}
    void Initialise(int screenNumber);
    void InternAtoms();
    void QueryClientIdSupport();

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::uint32_t m_resourceIdMask = 0;
    XAtoms m_atoms;
    bool m_hasClientIds = false;
};

}  // namespace kestrin::platform

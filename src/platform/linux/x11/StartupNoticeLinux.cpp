#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

#include "platform/StartupNotice.h"
#include "platform/linux/x11/XConnection.h"

namespace kestrin::platform {
namespace {

// The X startup-notification message that ends a start: a quoted ID with
// backslash before '"' and '\'.
QByteArray RemoveMessage(const QByteArray& token) {
    QByteArray message = "remove: ID=\"";
    for (char c : token) {
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    return message + '"';
}

}  // namespace

void EndStartupNotice(const QByteArray& token) {
    if (token.isEmpty())
        return;
    const auto x = XConnection::Open({});
    if (!x)
        return;
    xcb_connection_t* c = x->Get();
    const xcb_atom_t begin = InternAtom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = InternAtom(c, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // Messages go out from a window of the sender's own, in pieces of 20
    // bytes on the root window, the last one ending in a zero byte.
    const xcb_window_t sender = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, x->Root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    QByteArray message = RemoveMessage(token);
    message.append('\0');
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    std::min<qsizetype>(20, message.size() - offset));
        xcb_send_event(c, 0, x->Root(), XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(c, sender);
    // A round trip, so the server has them all before the connection closes.
    const auto done = TakeReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace kestrin::platform

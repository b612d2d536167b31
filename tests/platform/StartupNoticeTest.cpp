#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XvfbServer.h"
#include "platform/StartupNotice.h"

namespace kestrin::platform {
namespace {

// Listens on the root window as a launcher does and gathers the pieces of
// startup-notification messages.
class NoticeListener {
public:
    explicit NoticeListener(const QString& display) {
        m_c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = Intern("_NET_STARTUP_INFO_BEGIN");
        m_more = Intern("_NET_STARTUP_INFO");
        Sync();
    }
    ~NoticeListener() { xcb_disconnect(m_c); }

    bool Connected() const { return !xcb_connection_has_error(m_c) && m_begin != XCB_ATOM_NONE; }

    // The messages that arrived so far, one per string.
    std::vector<std::string> Messages() {
        Sync();
        std::vector<std::string> messages;
        std::string current;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == m_begin)
                    current.clear();
                if (message->type == m_begin || message->type == m_more) {
                    const char* data = reinterpret_cast<const char*>(message->data.data8);
                    const std::size_t length = strnlen(data, 20);
                    current.append(data, length);
                    if (length < 20)
                        messages.push_back(current);
                }
            }
            std::free(event);
        }
        return messages;
    }

private:
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_atom_t Intern(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_begin = XCB_ATOM_NONE;
    xcb_atom_t m_more = XCB_ATOM_NONE;
};

TEST(StartupNoticeTest, EndsTheAnnouncedStartWithOneRemoveMessage) {
    XvfbServer server;
    if (!server.IsRunning())
        GTEST_SKIP() << "Xvfb is not available";
    NoticeListener listener(server.Display());
    ASSERT_TRUE(listener.Connected());
    qputenv("DISPLAY", server.Display().toLocal8Bit());

    // Long enough for several pieces, with the characters that need escaping.
    EndStartupNotice("gtk-launch/kestrin/\"quoted\"\\back-1234_TIME5678");
    EndStartupNotice({});  // nothing announced, nothing sent
    const auto messages = listener.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "remove: ID=\"gtk-launch/kestrin/\\\"quoted\\\"\\\\back-1234_TIME5678\"");
}

}  // namespace
}  // namespace kestrin::platform

// Window commands on two X clients' windows, with and without a window manager.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XvfbServer.h"
#include "platform/ProcessHandle.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowControl.h"

namespace kestrin::platform {
namespace {

using test::ChildProcess;
using Clock = std::chrono::steady_clock;

// One X client with one titled window that may take the close request; it records the
// client messages it is sent.
class WindowClient {
public:
    WindowClient(const std::string& display, const std::string& title, bool takesClose) {
        m_c = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, 50, 50, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, title.size(), title.data());
        if (takesClose) {
            const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, Atom("WM_PROTOCOLS"),
                                XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        }
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~WindowClient() { xcb_disconnect(m_c); }

    xcb_window_t Window() const { return m_window; }

    xcb_atom_t Atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // Reads events until the window was asked to close or the time is up.
    bool WaitForCloseRequest(int milliseconds = 5000) {
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const bool close =
                    (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    reinterpret_cast<xcb_client_message_event_t*>(event)->type == protocols &&
                    reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] ==
                        deleteWindow;
                std::free(event);
                if (close)
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
        return false;
    }

    std::vector<std::uint32_t> Property(xcb_window_t window, const char* name) {
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, Atom(name), XCB_ATOM_ANY, 0, 1024), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    bool Viewable() {
        auto* reply =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // Size of the window and of the screen.
    std::pair<int, int> Size(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        const std::pair<int, int> size =
            reply ? std::pair<int, int>{reply->width, reply->height} : std::pair<int, int>{0, 0};
        std::free(reply);
        return size;
    }
    xcb_window_t Root() const { return m_root; }

    xcb_window_t Focus() {
        auto* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        return focus;
    }

    // The root's children, bottom first.
    std::vector<xcb_window_t> Stack() {
        auto* reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        std::vector<xcb_window_t> children;
        if (reply) {
            const xcb_window_t* data = xcb_query_tree_children(reply);
            children.assign(data, data + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return children;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

bool Eventually(const std::function<bool()>& condition, int milliseconds = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

bool Has(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class WindowControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<XvfbServer>();
        if (!m_server->IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        const char* old = std::getenv("DISPLAY");
        m_oldDisplay = old ? old : "";
        ::setenv("DISPLAY", Display().c_str(), 1);
    }
    void TearDown() override {
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.kill();
            m_manager.waitForFinished(5000);
        }
        if (m_server)
            ::setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    }

    std::string Display() const { return m_server->Display().toStdString(); }

    bool StartWindowManager() { return m_server->StartOpenbox(m_manager, 10000); }

    static bool Managed(WindowClient& client) {
        return Has(client.Property(client.Root(), "_NET_CLIENT_LIST"), client.Window());
    }

    std::unique_ptr<XvfbServer> m_server;
    std::string m_oldDisplay;
    QProcess m_manager;
};

TEST_F(WindowControlTest, WithoutAWindowManagerTheChosenWindowIsAskedToClose) {
    WindowClient first(Display(), "First", true);
    WindowClient second(Display(), "Second", true);
    WindowClient deaf(Display(), "Deaf", false);
    ASSERT_TRUE(Eventually([&] { return first.Viewable() && second.Viewable(); }));

    ASSERT_TRUE(ControlWindow(second.Window(), WindowCommand::Close));
    EXPECT_TRUE(second.WaitForCloseRequest());
    EXPECT_FALSE(first.WaitForCloseRequest(300));
    // A window that does not take the request cannot be closed politely.
    EXPECT_FALSE(ControlWindow(deaf.Window(), WindowCommand::Close));
    EXPECT_FALSE(ControlWindow(0x7ffffff, WindowCommand::Close));
}

// A command meant for one process's window is refused when the window belongs to another
// process, or when that process has ended and its PID went to a new one.
TEST_F(WindowControlTest, ACommandForAnotherProcesssWindowIsRefused) {
    WindowClient mine(Display(), "Mine", true);
    ASSERT_TRUE(Eventually([&] { return mine.Viewable(); }));
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const WindowOwner owner{self, ProcessHandle::Open(self).StartTime()};
    const ChildProcess other({"/bin/sleep", "600"});
    const std::vector<WindowOwner> strangers = {
        {self, owner.startTime + 1},
        {other.Pid(), ProcessHandle::Open(other.Pid()).StartTime()},
    };
    for (const WindowOwner& stranger : strangers)
        EXPECT_FALSE(ControlWindow(mine.Window(), WindowCommand::Close, stranger)) << stranger.pid;
    EXPECT_FALSE(mine.WaitForCloseRequest(300));
    ASSERT_TRUE(ControlWindow(mine.Window(), WindowCommand::Close, owner));
    EXPECT_TRUE(mine.WaitForCloseRequest());
}

TEST_F(WindowControlTest, WithoutAWindowManagerWindowsMinimiseMaximiseAndComeBack) {
    WindowClient first(Display(), "First", true);
    WindowClient second(Display(), "Second", true);
    ASSERT_TRUE(Eventually([&] { return first.Viewable() && second.Viewable(); }));
    const auto isSwitchable = [](xcb_window_t window) {
        for (const TopLevelWindow& w : TopLevelWindows()) {
            if (w.handle == window)
                return w.switchable;
        }
        return false;
    };

    ASSERT_TRUE(ControlWindow(first.Window(), WindowCommand::Minimize));
    EXPECT_TRUE(Eventually([&] { return !first.Viewable(); }));
    EXPECT_EQ(first.Property(first.Window(), "WM_STATE").at(0), 3u);
    EXPECT_TRUE(isSwitchable(first.Window())) << "a minimised window is still the user's";
    EXPECT_TRUE(second.Viewable());

    ASSERT_TRUE(ControlWindow(first.Window(), WindowCommand::SwitchTo));
    EXPECT_TRUE(Eventually([&] { return first.Viewable(); }));
    EXPECT_EQ(first.Focus(), first.Window());
    EXPECT_EQ(first.Stack().back(), first.Window());

    ASSERT_TRUE(ControlWindow(second.Window(), WindowCommand::BringToFront));
    EXPECT_TRUE(Eventually([&] { return second.Stack().back() == second.Window(); }));

    ASSERT_TRUE(ControlWindow(second.Window(), WindowCommand::Maximize));
    EXPECT_TRUE(
        Eventually([&] { return second.Size(second.Window()) == second.Size(second.Root()); }));
    const auto state = second.Property(second.Window(), "_NET_WM_STATE");
    EXPECT_TRUE(Has(state, second.Atom("_NET_WM_STATE_MAXIMIZED_VERT")));
    EXPECT_TRUE(Has(state, second.Atom("_NET_WM_STATE_MAXIMIZED_HORZ")));
    EXPECT_EQ(first.Size(first.Window()), (std::pair<int, int>{200, 120}));
}

TEST_F(WindowControlTest, WithAWindowManagerTheRequestsGoThroughIt) {
    ASSERT_TRUE(StartWindowManager()) << "openbox is needed (apt-get install openbox)";
    WindowClient first(Display(), "First", true);
    WindowClient second(Display(), "Second", true);
    ASSERT_TRUE(Eventually([&] { return Managed(first) && Managed(second); }, 10000));

    ASSERT_TRUE(ControlWindow(second.Window(), WindowCommand::Close));
    EXPECT_TRUE(second.WaitForCloseRequest());
    EXPECT_FALSE(first.WaitForCloseRequest(300));

    ASSERT_TRUE(ControlWindow(first.Window(), WindowCommand::Minimize));
    EXPECT_TRUE(Eventually([&] {
        const auto state = first.Property(first.Window(), "WM_STATE");
        return !state.empty() && state[0] == 3;
    }));
    EXPECT_TRUE(second.Viewable());

    ASSERT_TRUE(ControlWindow(first.Window(), WindowCommand::SwitchTo));
    EXPECT_TRUE(Eventually([&] {
        const auto active = first.Property(first.Root(), "_NET_ACTIVE_WINDOW");
        return !active.empty() && active[0] == first.Window() && first.Viewable();
    }));

    ASSERT_TRUE(ControlWindow(second.Window(), WindowCommand::Maximize));
    EXPECT_TRUE(Eventually([&] {
        const auto state = second.Property(second.Window(), "_NET_WM_STATE");
        return Has(state, second.Atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
               Has(state, second.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }));
    EXPECT_FALSE(Has(first.Property(first.Window(), "_NET_WM_STATE"),
                     first.Atom("_NET_WM_STATE_MAXIMIZED_VERT")));
}

}  // namespace
}  // namespace kestrin::platform

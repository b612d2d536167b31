#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XTestClient.h"
#include "XvfbServer.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowSnapshotter.h"

namespace kestrin::platform {
namespace {

using test::Spec;
using test::XTestClient;

const std::uint32_t kOwnPid = static_cast<std::uint32_t>(::getpid());

// The snapshot's entries for the given windows, in snapshot order.
std::vector<TopLevelWindow> Only(const std::vector<TopLevelWindow>& all,
                                 const std::vector<xcb_window_t>& wanted) {
    std::vector<TopLevelWindow> found;
    for (const TopLevelWindow& window : all) {
        if (std::find(wanted.begin(), wanted.end(), window.handle) != wanted.end()) {
            found.push_back(window);
        }
    }
    return found;
}

std::vector<std::uint32_t> Handles(const std::vector<TopLevelWindow>& windows) {
    std::vector<std::uint32_t> handles;
    for (const TopLevelWindow& window : windows) {
        handles.push_back(window.handle);
    }
    return handles;
}

class WindowSnapshotterTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }

    void StartServer(const QStringList& arguments) {
        m_client.reset();
        m_server = std::make_unique<XvfbServer>(arguments);
        if (!m_server->IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_client = std::make_unique<XTestClient>(Display());
        ASSERT_TRUE(m_client->IsConnected());
    }

    std::string Display() const { return m_server->Display().toStdString(); }

    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<XTestClient> m_client;
};

// Without a window manager the server's own stacking order of the root's children counts.
TEST_F(WindowSnapshotterTest, ListsRootChildrenTopFirstWithTheirFacts) {
    XTestClient& x = *m_client;
    // The PID the server knows for the connection wins over a wrong _NET_WM_PID.
    const auto alpha = x.CreateWindow(Spec().Named("Alpha").Pid(999999));
    const auto beta = x.CreateWindow(Spec()
                                         .Named("ignored")
                                         .NetNamed("B\xc3\xaa"
                                                   "ta \xe2\x9c\x93")
                                         .SizeLimits(300, 200, 300, 200));
    const auto gamma = x.CreateWindow(Spec().Named("Gamma \xe9").Unmapped());
    const auto menu = x.CreateWindow(Spec().Named("Menu").OverrideRedirect());
    const auto dialog = x.CreateWindow(Spec().Named("Dialog").TransientFor(alpha));
    const auto tall = x.CreateWindow(Spec().Named("Tall").SizeLimits(300, 100, 300, 400));
    const std::vector ours = {alpha, beta, gamma, menu, dialog, tall};

    WindowSnapshotter snapshotter(Display());
    const auto windows = Only(snapshotter.Snapshot(), ours);
    ASSERT_EQ(Handles(windows), (std::vector{tall, dialog, menu, gamma, beta, alpha}));

    struct Expected {
        std::string title;
        bool visible, resizable, owned;
    };
    const std::vector<Expected> expected = {
        {"Tall", true, true, false},
        {"Dialog", true, true, true},
        {"Menu", true, false, false},
        {"Gamma \xc3\xa9", false, true, false},
        {"B\xc3\xaa"
         "ta \xe2\x9c\x93",
         true, false, false},
        {"Alpha", true, true, false},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(windows[i].pid, kOwnPid);
        EXPECT_EQ(windows[i].title, expected[i].title);
        EXPECT_EQ(windows[i].visible, expected[i].visible);
        EXPECT_EQ(windows[i].resizable, expected[i].resizable);
        EXPECT_EQ(windows[i].hasParentOrOwner, expected[i].owned);
    }

    // Raising a window moves it to the front of the next snapshot; a destroyed one is gone.
    x.Raise(alpha);
    x.Destroy(menu);
    EXPECT_EQ(Handles(Only(snapshotter.Snapshot(), ours)),
              (std::vector{alpha, tall, dialog, gamma, beta}));
}

// WM_CLASS names the program by its second string, the class; anything else names none.
TEST_F(WindowSnapshotterTest, TakesTheAppIdFromTheClassOfWmClass) {
    XTestClient& x = *m_client;
    const struct {
        std::optional<std::string> wmClass;
        std::string appId;
    } cases[] = {
        {std::string("xlogo\0XLogo\0", 12), "XLogo"},
        {std::string("foot\0foot", 9), "foot"},                  // no zero at the end
        {std::string("caf\xe9\0Caf\xe9\0", 10), "Caf\xc3\xa9"},  // Latin-1
        {std::string("lonely\0", 7), ""},
        {std::string("no zero at all"), ""},
        {std::nullopt, ""},
    };
    std::vector<xcb_window_t> windows;
    for (const auto& c : cases) {
        test::TestWindowSpec spec = Spec().Named("classed");
        if (c.wmClass)
            spec.Classed(*c.wmClass);
        windows.push_back(x.CreateWindow(spec));
    }
    WindowSnapshotter snapshotter(Display());
    const auto listed = snapshotter.Snapshot();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto found = Only(listed, {windows[i]});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front().appId, cases[i].appId) << i;
    }
}

// With a window manager its stacking list counts, followed by the unmapped root children.
TEST_F(WindowSnapshotterTest, FollowsTheWindowManagersStackingList) {
    XTestClient& x = *m_client;
    const auto alpha = x.CreateWindow(Spec().Named("Alpha"));
    const auto beta = x.CreateWindow(Spec().Named("Beta"));
    const auto hidden = x.CreateWindow(Spec().Named("Hidden").Unmapped());
    const auto minimised = x.CreateWindow(Spec().Named("Minimised").Unmapped());
    const auto frame = x.CreateWindow(Spec());
    const auto gone = x.CreateWindow(Spec().Named("Gone"));
    x.SetWmState(minimised, 3);
    // Bottom to top, as window managers publish it; "gone" is a stale entry.
    x.SetWindows(x.Root(), "_NET_CLIENT_LIST_STACKING", {beta, gone, minimised, alpha});
    x.Destroy(gone);

    WindowSnapshotter snapshotter(Display());
    const auto windows =
        Only(snapshotter.Snapshot(), {alpha, beta, hidden, minimised, frame, gone});
    ASSERT_EQ(Handles(windows), (std::vector{alpha, minimised, beta, hidden}));
    EXPECT_TRUE(windows[1].visible) << "a minimised window counts as shown";
    EXPECT_FALSE(windows[3].visible);
}

// Which windows a user can see and switch to, given each window's facts.
struct SwitchCase {
    const char* what;
    test::TestWindowSpec spec;
    bool switchable;
};

void ExpectSwitchable(WindowSnapshotter& snapshotter, const std::vector<SwitchCase>& cases,
                      const std::vector<xcb_window_t>& windows) {
    const auto all = snapshotter.Snapshot();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto found = Only(all, {windows[i]});
        const bool switchable = !found.empty() && found.front().switchable;
        EXPECT_EQ(switchable, cases[i].switchable);
    }
}

std::vector<xcb_window_t> CreateAll(XTestClient& x, const std::vector<SwitchCase>& cases) {
    std::vector<xcb_window_t> windows;
    for (const SwitchCase& c : cases)
        windows.push_back(x.CreateWindow(c.spec));
    return windows;
}

// The helpers every toolkit makes (selection owners, input catchers, menus, panels) are
// not windows to switch to.
TEST_F(WindowSnapshotterTest, WithoutAWindowManagerShownTitledWindowsAreSwitchable) {
    XTestClient& x = *m_client;
    const auto owner = x.CreateWindow(Spec().Named("Owner"));
    const std::vector<SwitchCase> cases = {
        {"shown with a title", Spec().Named("Editor"), true},
        {"a dialog of another window", Spec().Named("Dialog").TransientFor(owner), true},
        {"typed as a dialog", Spec().NetNamed("Typed").Typed("_NET_WM_WINDOW_TYPE_DIALOG"), true},
        {"typed as normal", Spec().Named("Normal").Typed("_NET_WM_WINDOW_TYPE_NORMAL"), true},
        {"shown without a title", Spec(), false},
        {"not shown", Spec().Named("Qt Selection Owner").Unmapped(), false},
        {"override-redirect", Spec().Named("Popup").OverrideRedirect(), false},
        {"input-only", Spec().Named("Input").InputOnly(), false},
        {"a panel", Spec().Named("Panel").Typed("_NET_WM_WINDOW_TYPE_DOCK"), false},
        {"a tooltip", Spec().Named("Tip").Typed("_NET_WM_WINDOW_TYPE_TOOLTIP"), false},
        {"kept off the taskbar", Spec().Named("Off").SkipTaskbar(), false},
    };
    const auto windows = CreateAll(x, cases);
    WindowSnapshotter snapshotter(Display());
    ExpectSwitchable(snapshotter, cases, windows);
}

// With a window manager its client list names the windows to switch to, titled or not.
TEST_F(WindowSnapshotterTest, WithAWindowManagerItsClientsAreSwitchable) {
    XTestClient& x = *m_client;
    const std::vector<SwitchCase> cases = {
        {"a client", Spec().Named("Client"), true},
        {"a client without a title", Spec(), true},
        {"a minimised client", Spec().Named("Minimised").Unmapped(), true},
        {"a client that is a panel", Spec().Named("Panel").Typed("_NET_WM_WINDOW_TYPE_DOCK"),
         false},
        {"shown but not a client", Spec().Named("Frame"), false},
    };
    const auto windows = CreateAll(x, cases);
    x.SetWmState(windows[2], 3);
    const std::vector clients = {windows[0], windows[1], windows[2], windows[3]};
    x.SetWindows(x.Root(), "_NET_CLIENT_LIST", clients);
    x.SetWindows(x.Root(), "_NET_CLIENT_LIST_STACKING", clients);
    WindowSnapshotter snapshotter(Display());
    ExpectSwitchable(snapshotter, cases, windows);
}

// The same under a real window manager, whose own windows are never switchable.
TEST_F(WindowSnapshotterTest, UnderOpenboxOnlyItsManagedClientsAreSwitchable) {
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    QProcess openbox;
    ASSERT_TRUE(m_server->StartOpenbox(openbox, 10000));
    XTestClient& x = *m_client;
    const std::vector<SwitchCase> cases = {
        {"a client", Spec().Named("Managed"), true},
        {"override-redirect", Spec().Named("Popup").OverrideRedirect(), false},
        {"input-only", Spec().Named("Input").InputOnly(), false},
        {"not shown", Spec().Named("Qt Selection Owner").Unmapped(), false},
        {"a panel", Spec().Named("Panel").Typed("_NET_WM_WINDOW_TYPE_DOCK"), false},
    };
    const auto windows = CreateAll(x, cases);
    ASSERT_TRUE(m_server->WaitUntilManaged("Managed", 10000));
    WindowSnapshotter snapshotter(Display());
    ExpectSwitchable(snapshotter, cases, windows);
    int own = 0;
    for (const TopLevelWindow& window : snapshotter.Snapshot()) {
        if (window.pid == static_cast<std::uint32_t>(openbox.processId())) {
            ++own;
            EXPECT_FALSE(window.switchable) << window.handle << " " << window.title;
        }
    }
    EXPECT_GT(own, 0) << "the window manager's own windows are listed, as hidden ones";
    openbox.kill();
    openbox.waitForFinished(5000);
}

// Only windows that take part in the ping are pinged, a few seconds apart; a window whose
// program answers (even one that clears the window field, as older programs do, or sends
// the answer for the root's own structure events, as Qt does) is never marked, one left unanswered
// for five seconds is, and one that answers again is not. Nothing is pinged while the snapshotter
// is not asked to.
TEST_F(WindowSnapshotterTest, MarksWindowsThatLeaveThePingUnanswered) {
    const xcb_window_t answers = m_client->CreateWindow(Spec().Named("Answers").Pingable());
    const xcb_window_t forgets = m_client->CreateWindow(Spec().Named("Older").Pingable());
    const xcb_window_t deaf = m_client->CreateWindow(Spec().Named("Deaf").Pingable());
    const xcb_window_t qt = m_client->CreateWindow(Spec().Named("Qt").Pingable());
    const xcb_window_t plain = m_client->CreateWindow(Spec().Named("Plain"));
    const xcb_window_t hidden =
        m_client->CreateWindow(Spec().Named("Hidden").Pingable().Unmapped());
    m_client->Sync();
    WindowSnapshotter snapshotter(Display());
    const auto marked = [&](const std::vector<TopLevelWindow>& windows) {
        std::vector<std::uint32_t> handles;
        for (const TopLevelWindow& window : windows) {
            if (window.notResponding)
                handles.push_back(window.handle);
        }
        return handles;
    };

    snapshotter.Snapshot();
    m_client->Sync();
    m_client->AnswerPings({answers}, {forgets}, {qt});
    EXPECT_EQ(m_client->PingsFor(answers), 0) << "not asked to ping";

    snapshotter.PingWindows(true);
    std::vector<TopLevelWindow> windows;
    for (int i = 0; i < 14; ++i) {  // seven seconds of ticks
        windows = snapshotter.Snapshot();
        m_client->Sync();
        m_client->AnswerPings({answers}, {forgets}, {qt});
        ::usleep(500'000);
    }
    windows = snapshotter.Snapshot();
    EXPECT_EQ(marked(windows), std::vector<std::uint32_t>{deaf});
    EXPECT_GE(m_client->PingsFor(answers), 2) << "pinged again every few seconds";
    EXPECT_LE(m_client->PingsFor(answers), 4);
    EXPECT_GE(m_client->PingsFor(forgets), 2);
    EXPECT_GE(m_client->PingsFor(qt), 2);
    EXPECT_EQ(m_client->PingsFor(deaf), 1) << "no second ping while the first waits";
    EXPECT_EQ(m_client->PingsFor(plain), 0) << "it takes no part in the ping";
    EXPECT_EQ(m_client->PingsFor(hidden), 0) << "not on screen";

    // The deaf program catches up: it is no longer marked once the answer is read.
    m_client->AnswerPings({answers, deaf}, {}, {qt});
    m_client->Sync();
    ::usleep(100'000);
    EXPECT_TRUE(marked(snapshotter.Snapshot()).empty());

    snapshotter.PingWindows(false);
    const int before = m_client->PingsFor(answers);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(marked(snapshotter.Snapshot()).empty());
        m_client->Sync();
        m_client->AnswerPings({answers}, {}, {qt});
        ::usleep(500'000);
    }
    EXPECT_EQ(m_client->PingsFor(answers), before) << "no pings once off";
}

TEST_F(WindowSnapshotterTest, TakesThePidFromTheWindowWithoutResourceExtension) {
    StartServer({"-extension", "X-Resource"});
    XTestClient& x = *m_client;
    const auto withPid = x.CreateWindow(Spec().Named("With").Pid(4242));
    const auto withoutPid = x.CreateWindow(Spec().Named("Without"));

    WindowSnapshotter snapshotter(Display());
    const auto windows = Only(snapshotter.Snapshot(), {withPid, withoutPid});
    ASSERT_EQ(Handles(windows), (std::vector{withoutPid, withPid}));
    EXPECT_EQ(windows[0].pid, 0u);
    EXPECT_EQ(windows[1].pid, 4242u);
    EXPECT_EQ(snapshotter.ResourceCounts(kOwnPid).userObjects, 0u);
}

TEST_F(WindowSnapshotterTest, CountsTheProcessesWindowsAndDrawingObjects) {
    XTestClient& x = *m_client;
    x.CreateWindow(Spec().Named("Counted"));
    x.CreatePixmap();
    WindowSnapshotter snapshotter(Display());
    const GuiResources before = snapshotter.ResourceCounts(kOwnPid);
    EXPECT_GT(before.userObjects, 0u);
    EXPECT_GT(before.gdiObjects, 0u);

    x.CreateWindow(Spec().Named("One more"));
    x.CreatePixmap();
    x.CreatePixmap();
    const std::vector<std::uint32_t> pids = {kOwnPid, 0x7ffffff0};
    const auto after = snapshotter.ResourceCounts(pids);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].userObjects, before.userObjects + 1);
    EXPECT_EQ(after[0].gdiObjects, before.gdiObjects + 2);
    EXPECT_EQ(after[1].userObjects, 0u) << "a PID without display clients";
    EXPECT_EQ(after[1].gdiObjects, 0u);
}

TEST_F(WindowSnapshotterTest, ReconnectsAfterTheDisplayWentAway) {
    // A display number far above the ones other tests' servers pick, so that
    // none of them takes it while this server is down.
    StartServer({QStringLiteral(":%1").arg(300 + ::getpid() % 600)});
    const std::string display = Display();
    const auto first = m_client->CreateWindow(Spec().Named("First"));
    WindowSnapshotter snapshotter(display);
    ASSERT_EQ(Only(snapshotter.Snapshot(), {first}).size(), 1u);

    m_client.reset();
    m_server->Stop();
    EXPECT_TRUE(snapshotter.Snapshot().empty());
    EXPECT_EQ(snapshotter.ResourceCounts(kOwnPid).userObjects, 0u);

    StartServer({QString::fromStdString(display)});
    ASSERT_EQ(Display(), display);
    const auto second = m_client->CreateWindow(Spec().Named("Second"));
    const auto windows = Only(snapshotter.Snapshot(), {second});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].title, "Second");
}

// The one-off functions follow DISPLAY and give nothing when no server is there.
TEST_F(WindowSnapshotterTest, OneOffCallsUseTheSessionDisplay) {
    const auto window = m_client->CreateWindow(Spec().Named("Session"));
    const char* saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved != nullptr ? saved : "";

    ::setenv("DISPLAY", Display().c_str(), 1);
    EXPECT_EQ(Only(TopLevelWindows(), {window}).size(), 1u);
    EXPECT_GT(GuiResourceCounts(kOwnPid).userObjects, 0u);

    ::unsetenv("DISPLAY");
    EXPECT_TRUE(TopLevelWindows().empty());
    EXPECT_EQ(GuiResourceCounts(kOwnPid).userObjects, 0u);
    EXPECT_TRUE(WindowSnapshotter(":4095").Snapshot().empty());

    if (saved != nullptr)
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
}  // namespace kestrin::platform

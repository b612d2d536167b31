// The compositor's window list against a compositor of the test's own: protocol
// versions, requests a real tiling compositor ignores, a compositor without a seat or
// without the list, one that stops listing, sends garbage or never answers, and windows
// whose process comes and goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeCompositor.h"
#include "NamedProcess.h"
#include "ScopedVariable.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "platform/ProcessHandle.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowControl.h"
#include "platform/linux/wayland/WaylandToplevels.h"

namespace kestrin::platform {
namespace {

using test::FakeCompositor;
using test::NamedProcess;
using test::RawSocketServer;
using test::ScopedVariable;
using test::Spec;
using test::XTestClient;
using State = WaylandToplevels::State;
using Clock = std::chrono::steady_clock;

bool Eventually(const std::function<bool()>& condition, int patienceMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    do {
        if (condition())
            return true;
        QThread::msleep(10);
    } while (clock.elapsed() < patienceMs);
    return condition();
}

std::optional<TopLevelWindow> Find(const std::vector<TopLevelWindow>& windows,
                                   const std::string& title) {
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [&](const TopLevelWindow& w) { return w.title == title; });
    return it == windows.end() ? std::nullopt : std::optional<TopLevelWindow>(*it);
}

// The PID of the listed window of that title; nullopt while it is not listed.
std::optional<std::uint32_t> PidOf(const WaylandToplevels& list, const std::string& title) {
    const auto window = Find(list.Snapshot(), title);
    return window ? std::optional<std::uint32_t>(window->pid) : std::nullopt;
}

std::vector<std::string> Titles(const std::vector<TopLevelWindow>& windows) {
    std::vector<std::string> titles;
    for (const TopLevelWindow& window : windows)
        titles.push_back(window.title);
    return titles;
}

class WaylandToplevelsFakeTest : public ::testing::Test {
protected:
    void Start(FakeCompositor::Options options) {
        m_compositor = std::make_unique<FakeCompositor>(options);
        ASSERT_TRUE(m_compositor->IsRunning());
        m_list = std::make_unique<WaylandToplevels>(m_compositor->Socket());
    }

    State Settled() { return m_list->WaitWhileConnecting(Clock::now() + std::chrono::seconds(5)); }

    std::optional<TopLevelWindow> WaitFor(const std::string& title) {
        std::optional<TopLevelWindow> window;
        Eventually([&] { return (window = Find(m_list->Snapshot(), title)).has_value(); });
        return window;
    }

    std::unique_ptr<FakeCompositor> m_compositor;
    std::unique_ptr<WaylandToplevels> m_list;
};

// Every version lists the windows; only version 3 tells a window's parent.
TEST_F(WaylandToplevelsFakeTest, EachVersionListsTheWindowsWithWhatItTells) {
    for (const std::uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        Start({version, true});
        m_compositor->AddWindow(1, "main", "org.example.Viewer",
                                {FakeCompositor::kActivated, FakeCompositor::kFullscreen});
        m_compositor->AddWindow(2, "dialog", "org.example.Viewer", {}, 1);
        ASSERT_EQ(Settled(), State::Ready);
        const auto main = WaitFor("main");
        const auto dialog = WaitFor("dialog");
        ASSERT_TRUE(main && dialog);
        EXPECT_EQ(main->appId, "org.example.Viewer");
        EXPECT_TRUE(main->visible && main->resizable && main->switchable);
        EXPECT_FALSE(main->hasParentOrOwner);
        EXPECT_EQ(dialog->hasParentOrOwner, version >= 3);
        EXPECT_EQ(main->pid, 0u) << "no process has that name";
        EXPECT_TRUE(m_list->CanActivate());
        m_list.reset();
        m_compositor.reset();
    }
}

// What each command asks of the compositor, depending on the window's state.
TEST_F(WaylandToplevelsFakeTest, CommandsSendTheProtocolsRequests) {
    struct Case {
        WindowCommand command;
        std::vector<std::uint32_t> states;
        std::vector<std::string> requests;
    };
    const std::vector<Case> cases = {
        {WindowCommand::Close, {}, {"close 1"}},
        {WindowCommand::SwitchTo, {}, {"activate 1"}},
        {WindowCommand::SwitchTo,
         {FakeCompositor::kMinimized},
         {"unset_minimized 1", "activate 1"}},
        {WindowCommand::BringToFront,
         {FakeCompositor::kMinimized},
         {"unset_minimized 1", "activate 1"}},
        {WindowCommand::Minimize, {FakeCompositor::kActivated}, {"set_minimized 1"}},
        {WindowCommand::Maximize, {}, {"set_maximized 1"}},
        {WindowCommand::Maximize,
         {FakeCompositor::kMinimized},
         {"unset_minimized 1", "set_maximized 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        Start({});
        m_compositor->AddWindow(1, "target", "app", c.states);
        m_compositor->AddWindow(2, "bystander", "app");
        ASSERT_EQ(Settled(), State::Ready);
        const auto target = WaitFor("target");
        ASSERT_TRUE(target);
        ASSERT_TRUE(m_list->Control(target->handle, c.command, std::nullopt));
        EXPECT_TRUE(m_compositor->WaitForRequests(c.requests.size(), 5000));
        QThread::msleep(50);  // nothing more comes
        EXPECT_EQ(m_compositor->Requests(), c.requests);
        m_list.reset();
        m_compositor.reset();
    }
}

TEST_F(WaylandToplevelsFakeTest, WithoutASeatWindowsCannotBeActivated) {
    Start({3, false});
    m_compositor->AddWindow(1, "target", "app");
    ASSERT_EQ(Settled(), State::Ready);
    const auto target = WaitFor("target");
    ASSERT_TRUE(target);
    EXPECT_FALSE(m_list->CanActivate());
    EXPECT_FALSE(m_list->Control(target->handle, WindowCommand::SwitchTo, std::nullopt));
    EXPECT_FALSE(m_list->Control(target->handle, WindowCommand::BringToFront, std::nullopt));
    ASSERT_TRUE(m_list->Control(target->handle, WindowCommand::Minimize, std::nullopt));
    EXPECT_TRUE(m_compositor->WaitForRequests(1, 5000));
    EXPECT_EQ(m_compositor->Requests(), std::vector<std::string>{"set_minimized 1"});
}

// The facts of a window change together at its done; the last activated comes first;
// a closed window's number is never given out again.
TEST_F(WaylandToplevelsFakeTest, FollowsTheCompositorsChanges) {
    Start({});
    m_compositor->AddWindow(1, "one", "app", {FakeCompositor::kActivated});
    m_compositor->AddWindow(2, "two", "app");
    m_compositor->AddWindow(3, "three", "app");
    ASSERT_EQ(Settled(), State::Ready);
    ASSERT_TRUE(Eventually([&] { return m_list->Snapshot().size() == 3; }));
    EXPECT_EQ(Titles(m_list->Snapshot()), (std::vector<std::string>{"one", "two", "three"}));

    m_compositor->SetStates(1, {});
    m_compositor->SetStates(3, {FakeCompositor::kActivated, 77, 31});
    EXPECT_TRUE(Eventually([&] { return Titles(m_list->Snapshot()).front() == "three"; }));
    m_compositor->SetStates(3, {});
    m_compositor->SetStates(2, {FakeCompositor::kActivated});
    EXPECT_TRUE(Eventually([&] {
        return Titles(m_list->Snapshot()) == std::vector<std::string>{"two", "three", "one"};
    }));

    // Titles are bytes as the program set them, whatever they hold.
    const std::string odd = "caf\xC3\xA9 \xFF\xFE <b>bold</b>";
    m_compositor->SetTitle(2, odd);
    EXPECT_TRUE(WaitFor(odd));
    const auto three = Find(m_list->Snapshot(), "three");
    ASSERT_TRUE(three);
    const std::uint32_t closed = three->handle;
    m_compositor->CloseWindow(3);
    EXPECT_TRUE(Eventually([&] { return !m_list->Exists(closed); }));
    m_compositor->AddWindow(4, "four", "app");
    const auto four = WaitFor("four");
    ASSERT_TRUE(four);
    EXPECT_GT(four->handle, closed);
    EXPECT_EQ(m_list->Snapshot().size(), 3u);
}

// A window goes with the one process of its name, and loses it when that ends: another
// process that takes the name (or the same PID) later is found again.
TEST_F(WaylandToplevelsFakeTest, AWindowFollowsItsProcessByName) {
    const QString name = NamedProcess::UniqueName(QStringLiteral("kwlfake"));
    auto first = std::make_unique<NamedProcess>(name);
    Start({});
    m_compositor->AddWindow(1, "named", "org.example." + name.toStdString());
    m_compositor->AddWindow(2, "nameless", "org.example.no-such-program-anywhere");
    ASSERT_EQ(Settled(), State::Ready);
    // Both listed, the named one with its process (the two may come in separate batches).
    ASSERT_TRUE(Eventually([&] {
        return PidOf(*m_list, "named") == first->Pid() && PidOf(*m_list, "nameless").has_value();
    }));
    const auto window = Find(m_list->Snapshot(), "named");
    const WindowOwner owner{first->Pid(), ProcessHandle::Open(first->Pid()).StartTime()};
    EXPECT_TRUE(m_list->Control(window->handle, WindowCommand::Minimize, owner));

    first->End();
    EXPECT_TRUE(Eventually([&] { return PidOf(*m_list, "named") == 0u; }))
        << "the window kept an ended process";
    EXPECT_FALSE(m_list->Control(window->handle, WindowCommand::Minimize, owner));
    const NamedProcess second(name);
    EXPECT_TRUE(Eventually([&] { return PidOf(*m_list, "named") == second.Pid(); }, 10000));
    EXPECT_EQ(PidOf(*m_list, "nameless"), 0u) << "no process has its name";
}

// KDE Plasma's list names each window's process; every version lists the windows with
// what it tells of them. A compositor that offers both lists is asked Plasma's: only
// its PIDs find the processes here, since no process has these app ids' names.
TEST_F(WaylandToplevelsFakeTest, PlasmasListNamesEachWindowsProcess) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t noSuchProcess = 0x7ffffff0;
    for (const std::uint32_t version : {2u, 3u, 4u, 5u, 13u, 16u}) {
        SCOPED_TRACE(version);
        Start({3, false, -1, version});
        m_compositor->AddWindow(1, "main", "org.example.nothing-runs-this",
                                {FakeCompositor::kActivated}, 0, self);
        m_compositor->AddWindow(2, "dialog", "org.example.nothing-runs-this", {}, 1, self);
        m_compositor->AddWindow(3, "panel", "org.example.panel",
                                {FakeCompositor::kSkipTaskbar, FakeCompositor::kFixedSize}, 0,
                                noSuchProcess);
        ASSERT_EQ(Settled(), State::Ready);
        EXPECT_TRUE(Eventually([&] {
            const auto windows = m_list->Snapshot();
            const auto main = Find(windows, "main");
            const auto dialog = Find(windows, "dialog");
            return main && main->pid == self && dialog && dialog->pid == self &&
                   Find(windows, "panel");
        }));
        const auto windows = m_list->Snapshot();
        const auto main = Find(windows, "main");
        const auto dialog = Find(windows, "dialog");
        const auto panel = Find(windows, "panel");
        ASSERT_TRUE(main && dialog && panel);
        EXPECT_EQ(main->appId, "org.example.nothing-runs-this");
        EXPECT_TRUE(main->switchable && main->resizable && main->visible);
        EXPECT_EQ(dialog->pid, self);
        EXPECT_EQ(dialog->hasParentOrOwner, version >= 5);
        EXPECT_EQ(panel->pid, 0u) << "a stated process that does not run is none";
        EXPECT_FALSE(panel->switchable);
        EXPECT_EQ(panel->resizable, version < 3) << "told only from version 3 on";
        EXPECT_TRUE(m_list->CanActivate()) << "Plasma activates without a seat";
        m_compositor->CloseWindow(2);
        EXPECT_TRUE(Eventually([&] { return !m_list->Exists(dialog->handle); }));
        m_list.reset();
        m_compositor.reset();
    }
}

TEST_F(WaylandToplevelsFakeTest, PlasmaCommandsSetTheWindowsState) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    const struct {
        WindowCommand command;
        std::string request;  // flags, state, window
    } cases[] = {
        {WindowCommand::Close, "close 1"},
        {WindowCommand::SwitchTo, "set_state 3 1 1"},  // active and not minimised
        {WindowCommand::BringToFront, "set_state 3 1 1"},
        {WindowCommand::Minimize, "set_state 2 2 1"},
        {WindowCommand::Maximize, "set_state 6 4 1"},  // maximised and not minimised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Start({0, false, -1, 16});
        m_compositor->AddWindow(1, "target", "app", {FakeCompositor::kMinimized}, 0, self);
        ASSERT_EQ(Settled(), State::Ready);
        const auto target = WaitFor("target");
        ASSERT_TRUE(target);
        ASSERT_TRUE(m_list->Control(target->handle, c.command, std::nullopt));
        EXPECT_TRUE(m_compositor->WaitForRequests(1, 5000));
        QThread::msleep(50);
        EXPECT_EQ(m_compositor->Requests(), std::vector<std::string>{c.request});
        m_list.reset();
        m_compositor.reset();
    }
}

// The compositor may say later that a window belongs to another process: commands meant
// for the first are refused from then on.
TEST_F(WaylandToplevelsFakeTest, APlasmaWindowGoesWithTheProcessTheCompositorNames) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    NamedProcess other(NamedProcess::UniqueName(QStringLiteral("kwlother")));
    ASSERT_NE(other.Pid(), 0u);
    Start({0, true, -1, 16});
    m_compositor->AddWindow(1, "moving", "app", {}, 0, self);
    ASSERT_EQ(Settled(), State::Ready);
    const auto pidOf = [&] { return PidOf(*m_list, "moving").value_or(0); };
    ASSERT_TRUE(Eventually([&] { return pidOf() == self; }));
    const std::uint32_t handle = Find(m_list->Snapshot(), "moving")->handle;
    const WindowOwner mine{self, ProcessHandle::Open(self).StartTime()};
    const WindowOwner theirs{other.Pid(), ProcessHandle::Open(other.Pid()).StartTime()};
    EXPECT_TRUE(m_list->Control(handle, WindowCommand::Minimize, mine));
    EXPECT_FALSE(m_list->Control(handle, WindowCommand::Minimize, theirs));

    m_compositor->SetPid(1, other.Pid());
    ASSERT_TRUE(Eventually([&] { return pidOf() == other.Pid(); }));
    EXPECT_FALSE(m_list->Control(handle, WindowCommand::Minimize, mine));
    EXPECT_TRUE(m_list->Control(handle, WindowCommand::Minimize, theirs));
    other.End();
    EXPECT_TRUE(Eventually([&] { return pidOf() == 0; })) << "its process ended";
}

TEST_F(WaylandToplevelsFakeTest, ACompositorWithoutTheListIsUnsupported) {
    Start({0, true});
    EXPECT_EQ(Settled(), State::Unsupported);
    EXPECT_TRUE(m_list->Snapshot().empty());
    EXPECT_FALSE(m_list->CanActivate());
}

TEST_F(WaylandToplevelsFakeTest, ACompositorThatStopsListingLeavesAnEmptyList) {
    Start({});
    m_compositor->AddWindow(1, "one", "app");
    ASSERT_EQ(Settled(), State::Ready);
    const auto one = WaitFor("one");
    ASSERT_TRUE(one);
    m_compositor->FinishList();
    EXPECT_TRUE(Eventually([&] { return m_list->Snapshot().empty(); }));
    EXPECT_EQ(m_list->CurrentState(), State::Lost);
    EXPECT_FALSE(m_list->Control(one->handle, WindowCommand::Close, std::nullopt));
}

// Garbage, silence, or no one at all: an empty list, and never a caller kept waiting.
TEST(WaylandToplevelsBadPeerTest, NoneHoldsTheCallerOrCrashes) {
    struct Case {
        const char* what;
        std::string answer;
        std::vector<State> settled;  // what the list may make of it
    };
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 131 + 7) % 251);
    // An event of the display object with an opcode it does not have.
    const std::string badOpcode("\x01\x00\x00\x00\x09\x00\x0c\x00\x00\x00\x00\x00", 12);
    // A message that claims to be shorter than its own header.
    const std::string shortMessage("\x01\x00\x00\x00\x00\x00\x04\x00", 8);
    const std::vector<Case> cases = {
        // libwayland waits for the rest of a message as long as its header claims.
        {"noise", noise, {State::Lost, State::Connecting}},
        {"bad opcode", badOpcode, {State::Lost}},
        {"short message", shortMessage, {State::Lost}},
        {"silence", "", {State::Connecting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawSocketServer peer(c.answer);
        const auto start = Clock::now();
        {
            WaylandToplevels list(peer.Socket());
            const State state =
                list.WaitWhileConnecting(Clock::now() + std::chrono::milliseconds(300));
            EXPECT_NE(std::find(c.settled.begin(), c.settled.end(), state), c.settled.end())
                << static_cast<int>(state);
            EXPECT_TRUE(list.Snapshot().empty());
            EXPECT_FALSE(list.Control(1, WindowCommand::Close, std::nullopt));
            EXPECT_FALSE(list.Exists(1));
        }
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "the list held its owner";
    }
    WaylandToplevels nobody("/nonexistent/wayland-socket");
    EXPECT_EQ(nobody.WaitWhileConnecting(Clock::now() + std::chrono::seconds(5)), State::Lost);
    EXPECT_TRUE(nobody.Snapshot().empty());
}

// A Wayland session whose compositor keeps its window list to itself: the X display
// answers for the windows where there is one; where there is none, window commands say
// why they cannot work.
TEST(WindowSessionTest, WithoutTheCompositorsListTheXDisplayAnswers) {
    FakeCompositor compositor({0, true});
    ASSERT_TRUE(compositor.IsRunning());
    const ScopedVariable wayland("WAYLAND_DISPLAY", compositor.Socket());
    {
        const ScopedVariable display("DISPLAY", std::nullopt);
        EXPECT_TRUE(TopLevelWindows().empty());
        for (const WindowCommand command : {WindowCommand::SwitchTo, WindowCommand::Close}) {
            const WindowCommandSupport support = SupportFor(command);
            EXPECT_FALSE(support.works);
            EXPECT_EQ(support.reason,
                      "This desktop does not let programs switch to or arrange other programs' "
                      "windows.");
        }
        EXPECT_FALSE(ControlWindow(1, WindowCommand::SwitchTo));
    }
    XvfbServer x;
    if (!x.IsRunning())
        GTEST_SKIP() << "Xvfb is not available";
    const ScopedVariable display("DISPLAY", x.Display().toStdString());
    XTestClient client(x.Display().toStdString());
    const xcb_window_t window = client.CreateWindow(Spec().Named("over X"));
    client.Sync();
    const auto windows = TopLevelWindows();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [&](const TopLevelWindow& w) {
        return w.handle == window && w.title == "over X";
    }));
    EXPECT_TRUE(SupportFor(WindowCommand::SwitchTo).works);
    EXPECT_TRUE(WindowExists(window));
}

}  // namespace
}  // namespace kestrin::platform

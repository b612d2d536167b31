// The compositor's window list under a real headless sway: native (foot) and X (xlogo
// through Xwayland) windows with their processes, window commands checked against the
// compositor's own view, and the compositor going away.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HeadlessCompositor.h"
#include "ScopedVariable.h"
#include "TestAccount.h"
#include "platform/ProcessHandle.h"
#include "platform/TopLevelWindows.h"
#include "platform/WindowControl.h"
#include "platform/WindowSnapshotter.h"
#include "platform/linux/wayland/WaylandToplevels.h"

namespace kestrin::platform {
namespace {

using test::ScopedVariable;
using State = WaylandToplevels::State;
using Clock = std::chrono::steady_clock;

bool Installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// The first window that fits, from snapshots taken until one does.
std::optional<TopLevelWindow> WaitForWindow(
    const std::function<std::vector<TopLevelWindow>()>& list,
    const std::function<bool(const TopLevelWindow&)>& wanted, int patienceMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    do {
        for (const TopLevelWindow& window : list()) {
            if (wanted(window))
                return window;
        }
        QThread::msleep(20);
    } while (clock.elapsed() < patienceMs);
    return std::nullopt;
}

bool Eventually(const std::function<bool()>& condition, int patienceMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    do {
        if (condition())
            return true;
        QThread::msleep(20);
    } while (clock.elapsed() < patienceMs);
    return condition();
}

WindowOwner OwnerOf(std::uint32_t pid) {
    return {pid, ProcessHandle::Open(pid).StartTime()};
}

class WaylandToplevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HeadlessCompositor::IsInstalled())
            GTEST_SKIP() << "sway is not installed (apt-get install sway)";
        if (!Installed("foot"))
            GTEST_SKIP() << "foot is not installed (apt-get install foot)";
        m_account = std::make_unique<TestAccount>();
        ASSERT_TRUE(m_account->IsValid()) << "no account to run sway as";
        m_sway = std::make_unique<HeadlessCompositor>(m_account->Name());
        ASSERT_TRUE(m_sway->IsRunning()) << m_sway->Failure().toStdString();
    }

    void TearDown() override {
        m_list.reset();
        m_sway.reset();
        m_account.reset();
    }

    WaylandToplevels& List() {
        if (!m_list) {
            m_list = std::make_unique<WaylandToplevels>(m_sway->WaylandSocket().toStdString(),
                                                        m_sway->XDisplay().toStdString());
        }
        return *m_list;
    }

    std::vector<TopLevelWindow> Snapshot() { return List().Snapshot(); }

    // A foot terminal whose title is `title`, and its window once the list has it with
    // its process.
    std::pair<qint64, std::optional<TopLevelWindow>> StartFoot(const QString& title) {
        const qint64 pid =
            m_sway->StartClient({QStringLiteral("foot"), QStringLiteral("--title"), title,
                                 QStringLiteral("sleep"), QStringLiteral("600")});
        const auto window = WaitForWindow(
            [this] { return Snapshot(); },
            [&](const TopLevelWindow& w) { return w.title == title.toStdString() && w.pid != 0; });
        return {pid, window};
    }

    std::unique_ptr<TestAccount> m_account;
    std::unique_ptr<HeadlessCompositor> m_sway;
    std::unique_ptr<WaylandToplevels> m_list;
};

TEST_F(WaylandToplevelsTest, ListsNativeAndXwaylandWindowsWithTheirProcesses) {
    if (!Installed("xlogo"))
        GTEST_SKIP() << "xlogo is not installed (apt-get install x11-apps)";
    ASSERT_TRUE(m_sway->LetCallerUseX()) << "xhost is needed (apt-get install x11-xserver-utils)";
    ASSERT_EQ(List().WaitWhileConnecting(Clock::now() + std::chrono::seconds(5)), State::Ready);
    const auto [footPid, foot] = StartFoot(QStringLiteral("native one"));
    ASSERT_NE(footPid, 0);
    ASSERT_TRUE(foot) << "the foot window was not listed with a process";
    EXPECT_EQ(foot->pid, footPid);
    EXPECT_EQ(foot->appId, "foot");
    EXPECT_TRUE(foot->visible && foot->resizable && foot->switchable);
    EXPECT_FALSE(foot->hasParentOrOwner);

    // The X client's process starts first and shows its window late; a newer process of
    // the same name without a window is there by then. Names alone would pick the decoy;
    // the X server knows better.
    const qint64 xlogoPid =
        m_sway->StartClient({QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("sleep 0.5; exec xlogo -title 'x one'")});
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), m_sway->RuntimeDir() + "/xlogo"));
    const qint64 decoyPid =
        m_sway->StartClient({m_sway->RuntimeDir() + "/xlogo", QStringLiteral("600")});
    ASSERT_NE(xlogoPid, 0);
    ASSERT_NE(decoyPid, 0);
    const auto xlogo =
        WaitForWindow([this] { return Snapshot(); },
                      [](const TopLevelWindow& w) { return w.title == "x one" && w.pid != 0; });
    ASSERT_TRUE(xlogo) << "the Xwayland window was not listed with a process";
    EXPECT_EQ(xlogo->pid, xlogoPid);
    EXPECT_EQ(xlogo->appId, "XLogo");
    EXPECT_NE(foot->handle, xlogo->handle);

    // The compositor's own view agrees on both.
    EXPECT_TRUE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) { return v.appId == "foot" && v.pid == footPid; },
        5000));
    EXPECT_TRUE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) {
            return v.shell == "xwayland" && v.pid == xlogoPid;
        },
        5000));
}

// Several terminals of one program: each window goes with its own process, both for
// windows that open while the list is kept and for those there before it connected.
TEST_F(WaylandToplevelsTest, PairsTheWindowsOfOneProgramWithTheirOwnProcesses) {
    const auto [firstPid, first] = StartFoot(QStringLiteral("first"));
    const auto [secondPid, second] = StartFoot(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pid, firstPid);
    EXPECT_EQ(second->pid, secondPid);

    WaylandToplevels later(m_sway->WaylandSocket().toStdString());
    const auto pidOf = [&later](const std::string& title) -> std::uint32_t {
        const auto window =
            WaitForWindow([&later] { return later.Snapshot(); },
                          [&](const TopLevelWindow& w) { return w.title == title && w.pid != 0; });
        return window ? window->pid : 0;
    };
    EXPECT_EQ(pidOf("first"), firstPid);
    EXPECT_EQ(pidOf("second"), secondPid);
}

TEST_F(WaylandToplevelsTest, CommandsActOnTheCompositorsWindows) {
    const auto [firstPid, first] = StartFoot(QStringLiteral("first"));
    const auto [secondPid, second] = StartFoot(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    const auto focused = [this](qint64 pid) {
        return m_sway->WaitForView(
            [pid](const HeadlessCompositor::View& v) { return v.pid == pid && v.focused; }, 5000);
    };
    ASSERT_TRUE(focused(secondPid)) << "a new window takes the focus";
    ASSERT_TRUE(List().CanActivate());

    ASSERT_TRUE(List().Control(first->handle, WindowCommand::SwitchTo, OwnerOf(firstPid)));
    EXPECT_TRUE(focused(firstPid));
    ASSERT_TRUE(List().Control(second->handle, WindowCommand::BringToFront, std::nullopt));
    EXPECT_TRUE(focused(secondPid));
    // The list follows: the active window comes first.
    EXPECT_TRUE(Eventually([&] {
        const auto windows = Snapshot();
        return !windows.empty() && windows.front().handle == second->handle;
    }));

    ASSERT_TRUE(List().Control(second->handle, WindowCommand::Close, OwnerOf(secondPid)));
    EXPECT_TRUE(Eventually([&] { return !List().Exists(second->handle); }));
    EXPECT_TRUE(Eventually([&] { return ProcessHandle::Open(secondPid).HasExited(); }))
        << "foot ends with its window";
    EXPECT_TRUE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) { return v.pid == firstPid; }, 5000));
    EXPECT_FALSE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) { return v.pid == secondPid; }, 0));
    // A closed window's number is not used again, and commands on it fail.
    EXPECT_FALSE(List().Control(second->handle, WindowCommand::SwitchTo, std::nullopt));
    const auto [thirdPid, third] = StartFoot(QStringLiteral("third"));
    ASSERT_TRUE(third);
    EXPECT_GT(third->handle, second->handle);
}

TEST_F(WaylandToplevelsTest, ACommandOnAWindowWhoseProcessChangedIsRefused) {
    const auto [firstPid, first] = StartFoot(QStringLiteral("first"));
    const auto [secondPid, second] = StartFoot(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    const WindowOwner owner = OwnerOf(firstPid);
    const std::vector<WindowOwner> strangers = {
        {owner.pid, owner.startTime + 1},  // the PID was handed on meanwhile
        OwnerOf(secondPid),                // another process's window
        {0, 0},
    };
    for (const WindowOwner& stranger : strangers) {
        EXPECT_FALSE(List().Control(first->handle, WindowCommand::Close, stranger))
            << stranger.pid << " " << stranger.startTime;
        EXPECT_FALSE(ControlWindow(first->handle, WindowCommand::Close, stranger));
    }
    ASSERT_TRUE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) { return v.pid == firstPid; }, 5000));
    QThread::msleep(300);
    EXPECT_TRUE(List().Exists(first->handle)) << "a refused close closed the window";
    EXPECT_FALSE(ProcessHandle::Open(firstPid).HasExited());
}

TEST_F(WaylandToplevelsTest, TheCompositorGoingAwayLeavesAnEmptyListAtOnce) {
    const auto [pid, window] = StartFoot(QStringLiteral("doomed"));
    ASSERT_TRUE(window);
    m_sway->Stop();
    EXPECT_TRUE(Eventually([this] { return Snapshot().empty(); }, 5000));
    EXPECT_EQ(List().CurrentState(), State::Lost);
    const auto before = Clock::now();
    EXPECT_FALSE(List().Control(window->handle, WindowCommand::SwitchTo, std::nullopt));
    EXPECT_FALSE(List().Exists(window->handle));
    EXPECT_FALSE(List().CanActivate());
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
}

// Through the program's own entry points, with the session's variables naming this sway.
TEST_F(WaylandToplevelsTest, TheSessionsCompositorAnswersForTheWindows) {
    const auto [firstPid, first] = StartFoot(QStringLiteral("session one"));
    const auto [secondPid, second] = StartFoot(QStringLiteral("session two"));
    ASSERT_TRUE(first && second);
    const ScopedVariable wayland("WAYLAND_DISPLAY", m_sway->WaylandSocket().toStdString());
    const ScopedVariable display("DISPLAY", std::nullopt);

    const auto find = [](const std::vector<TopLevelWindow>& windows, const std::string& title) {
        const auto it = std::find_if(windows.begin(), windows.end(),
                                     [&](const TopLevelWindow& w) { return w.title == title; });
        return it == windows.end() ? std::nullopt : std::optional<TopLevelWindow>(*it);
    };
    std::optional<TopLevelWindow> one;
    EXPECT_TRUE(Eventually([&] {
        one = find(TopLevelWindows(), "session one");
        return one && one->pid == firstPid;
    }));
    ASSERT_TRUE(one);
    WindowSnapshotter snapshotter;
    const auto two = find(snapshotter.Snapshot(), "session two");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->pid, secondPid);
    EXPECT_TRUE(SupportFor(WindowCommand::SwitchTo).works);
    EXPECT_TRUE(SupportFor(WindowCommand::Minimize).works);
    EXPECT_TRUE(WindowExists(one->handle));

    EXPECT_FALSE(ControlWindow(one->handle, WindowCommand::SwitchTo, OwnerOf(secondPid)));
    ASSERT_TRUE(ControlWindow(one->handle, WindowCommand::SwitchTo, OwnerOf(firstPid)));
    EXPECT_TRUE(m_sway->WaitForView(
        [&](const HeadlessCompositor::View& v) { return v.pid == firstPid && v.focused; }, 5000));
}

}  // namespace
}  // namespace kestrin::platform

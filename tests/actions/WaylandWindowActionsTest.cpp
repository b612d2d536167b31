// The window rows of the Processes tab where a compositor keeps the window list: a
// compositor of the test's own that lists a window of a test process but names no seat
// to activate windows on.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "FakeCompositor.h"
#include "ListRows.h"
#include "NamedProcess.h"
#include "ProcessesViews.h"
#include "ScopedVariable.h"
#include "UiDriver.h"
#include "actions/ProcessActions.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "platform/TopLevelWindows.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessRecord.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin {
namespace {

using platform::test::FakeCompositor;
using platform::test::NamedProcess;
using platform::test::ScopedVariable;

constexpr int kNobody = 65534;
const char kNoActivation[] =
    "This desktop does not let programs bring other programs' windows to the front.";

class WaylandWindowActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ordinary user's compositor and program: root's processes count as the system's.
        m_compositor = std::make_unique<FakeCompositor>(FakeCompositor::Options{3, false, kNobody});
        ASSERT_TRUE(m_compositor->IsRunning());
        m_wayland = std::make_unique<ScopedVariable>("WAYLAND_DISPLAY", m_compositor->Socket());
        const QString name = NamedProcess::UniqueName(QStringLiteral("kwlrow"));
        m_program = std::make_unique<NamedProcess>(name, kNobody);
        ASSERT_NE(m_program->Pid(), 0u);
        m_compositor->AddWindow(1, "Wayland editor", "org.example." + name.toStdString());

        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        ASSERT_TRUE(test::StartProcessesViews(m_details, m_view));
        m_view->Actions()->SetGracePeriod(400);
        // The compositor's window makes the process an app whose row opens into it.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                QTimerEvent tick(0);
                QCoreApplication::sendEvent(m_view.get(), &tick);
                return RowState(m_program->Pid()) == RS_COLLAPSED;
            },
            10000))
            << Seen();
    }
    // For a failure's message: what the window list and the process's row hold.
    std::string Seen() {
        std::string seen = "process " + std::to_string(m_program->Pid()) + "; windows:";
        for (const auto& window : platform::TopLevelWindows())
            seen +=
                " " + window.title + " (" + window.appId + ", " + std::to_string(window.pid) + ")";
        if (const int row = RowOf(m_program->Pid()); row >= 0)
            seen += "; row group " + std::to_string(Model().Data(row)->group) + ", state " +
                    std::to_string(Model().Data(row)->state);
        return seen;
    }
    void TearDown() override {
        m_view.reset();
        m_details.reset();
        m_program.reset();
        m_wayland.reset();
        m_compositor.reset();
    }

    CoolListModel& Model() const { return *m_view->List()->Model(); }
    int RowOf(std::uint32_t pid, bool windowRow = false) const {
        return test::RowOfProcess(Model(), pid, windowRow);
    }
    int RowState(std::uint32_t pid) const {
        const int row = RowOf(pid);
        return row < 0 ? -1 : Model().Data(row)->state;
    }
    void ClickRow(int row) {
        ASSERT_GE(row, 0);
        ASSERT_TRUE(test::ClickListRow(*m_view->List(), row));
    }

    std::unique_ptr<FakeCompositor> m_compositor;
    std::unique_ptr<ScopedVariable> m_wayland;
    std::unique_ptr<NamedProcess> m_program;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<CDetailsView> m_details;
    std::unique_ptr<CProcessesView> m_view;
};

TEST_F(WaylandWindowActionsTest, CommandsTheDesktopRefusesAreOffAndSayWhy) {
    ClickRow(RowOf(m_program->Pid()));
    QTest::keyClick(m_view->List(), Qt::Key_Right);
    ASSERT_EQ(RowState(m_program->Pid()), RS_EXPANDED);
    ClickRow(RowOf(m_program->Pid(), true));

    struct Seen {
        bool enabled = false;
        QString tip;
    };
    std::map<QString, Seen> seen;
    bool tipsShown = false;
    ASSERT_TRUE(
        test::ChooseFromMenu(m_view->List()->viewport(), {"Minimize"}, [&](QWidget* widget) {
            auto* menu = qobject_cast<QMenu*>(widget);
            ASSERT_NE(menu, nullptr);
            tipsShown = menu->toolTipsVisible();
            for (QAction* action : menu->actions())
                seen[action->text()] = {action->isEnabled(), action->toolTip()};
        }));
    EXPECT_TRUE(tipsShown);
    for (const char* off : {"Switch To", "Bring To Front"}) {
        EXPECT_FALSE(seen[off].enabled) << off;
        EXPECT_EQ(seen[off].tip, kNoActivation) << off;
    }
    for (const char* on : {"Minimize", "Maximize", "End task"})
        EXPECT_TRUE(seen[on].enabled) << on;
    ASSERT_TRUE(m_compositor->WaitForRequests(1, 5000));
    EXPECT_EQ(m_compositor->Requests(), std::vector<std::string>{"set_minimized 1"});

    // End Task asks the compositor to close the window; the program does not, so after
    // the grace period it is sent the end signal.
    auto confirmed = test::AnswerWhenShown("confirmBox", "End");
    ASSERT_TRUE(test::ChooseFromMenu(m_view->List()->viewport(), {"End task"}));
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(m_compositor->WaitForRequests(2, 5000));
    EXPECT_EQ(m_compositor->Requests().back(), "close 1");
    // (The run's timers need the event loop: no blocking wait here.)
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_program->Process().state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(m_program->Process().exitStatus(), QProcess::CrashExit) << "ended by a signal";
}

}  // namespace
}  // namespace kestrin

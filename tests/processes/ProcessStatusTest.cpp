// The Status column of the Processes view against the real state of its processes.
#include <signal.h>

#include <QStandardPaths>

#include "ProcessesViewFixture.h"
#include "details/CVelListCtrl.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

class ProcessStatusTest : public CProcessesViewTest {
protected:
    void SetUp() override {
        CProcessesViewTest::SetUp();
        m_app.m_settings.processColumns[kColPid].width = 80;
        m_app.m_settings.processColumns[kColStatus].width = 123;
    }
    QString StatusAfterTick(std::uint32_t pid) {
        ScrollTo(pid);
        Tick();
        const int row = RowOf(pid);
        return row < 0 ? QStringLiteral("<no row>") : Model().Text(row, kColStatus);
    }
};

// A stopped program (SIGSTOP) says so, and says nothing again once it goes on.
TEST_F(ProcessStatusTest, AStoppedProcessReadsSuspended) {
    Helper idle({"--nobody", "idle"});
    Helper window({"--nobody", "window", "Stopped test", "resizable"});
    ASSERT_EQ(idle.FirstLine(), "ready");
    ASSERT_EQ(window.FirstLine(), "ready");
    StartViews();
    SortByPidDescending();
    ASSERT_GT(m_view->List()->Header()->sectionSize(kColStatus), 0);
    for (const Helper* helper : {&idle, &window}) {
        EXPECT_EQ(StatusAfterTick(helper->Pid()), "");
        ASSERT_EQ(::kill(static_cast<pid_t>(helper->Pid()), SIGSTOP), 0);
    }
    QTest::qWait(100);
    for (const Helper* helper : {&idle, &window})
        EXPECT_EQ(StatusAfterTick(helper->Pid()), "Suspended") << helper->Pid();
    for (const Helper* helper : {&idle, &window})
        ::kill(static_cast<pid_t>(helper->Pid()), SIGCONT);
    QTest::qWait(100);
    for (const Helper* helper : {&idle, &window})
        EXPECT_EQ(StatusAfterTick(helper->Pid()), "") << helper->Pid();
}

class NotRespondingTest : public ProcessStatusTest, public ::testing::WithParamInterface<bool> {
protected:
    // The Details view's Status cell of a process, after a tick with its row on screen.
    QString DetailsStatus(std::uint32_t pid) {
        const int row = m_details->Table()->FindRowByPid(pid);
        if (row < 0)
            return QStringLiteral("<no row>");
        m_details->List()->scrollTo(m_details->Table()->index(row, 0));
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(m_details.get(), &tick);
        const int now = m_details->Table()->FindRowByPid(pid);
        return now < 0 ? QStringLiteral("<no row>") : m_details->Table()->Cell(now, 3);
    }
};

// A program that lists the window manager's ping among its protocols and leaves it
// unanswered reads "Not responding" within a few seconds; one that answers, and one that
// does not take part in the ping, never do. The same in the Details view.
TEST_P(NotRespondingTest, AWindowThatLeavesThePingUnansweredIsNotResponding) {
    if (QStandardPaths::findExecutable("zenity").isEmpty())
        GTEST_SKIP() << "zenity is not installed";
    const WindowManagerRun manager(m_xvfb, GetParam());
    ASSERT_EQ(manager.Started(), GetParam());
    Helper deaf({"--nobody", "window", "Deaf window", "resizable", "deaf"});
    Helper plain({"--nobody", "window", "Plain window", "resizable"});
    ASSERT_EQ(deaf.FirstLine(), "ready");
    ASSERT_EQ(plain.FirstLine(), "ready");
    UserProgram answering(m_xvfb.Display(), {"zenity", "--info", "--text=Answers"});
    StartViews();
    m_details->resize(900, 600);
    m_details->show();
    SortByPidDescending();
    ASSERT_TRUE(WaitForRow(answering.Pid()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(answering.Pid()) >= 0; }, 5000));

    // Ticks a second apart until the unanswered ping is old enough.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(900);
            return StatusAfterTick(deaf.Pid()) == "Not responding";
        },
        15000))
        << StatusAfterTick(deaf.Pid()).toStdString();
    EXPECT_EQ(StatusAfterTick(plain.Pid()), "") << "it takes no part in the ping";
    EXPECT_EQ(StatusAfterTick(answering.Pid()), "") << "zenity answers";

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(900);
            return DetailsStatus(deaf.Pid()) == "Not responding";
        },
        15000))
        << DetailsStatus(deaf.Pid()).toStdString();
    EXPECT_EQ(DetailsStatus(plain.Pid()), "Running");
    EXPECT_EQ(DetailsStatus(answering.Pid()), "Running");

    // A stopped program cannot answer either; it is suspended first of all.
    ASSERT_EQ(::kill(static_cast<pid_t>(deaf.Pid()), SIGSTOP), 0);
    QTest::qWait(100);
    EXPECT_EQ(StatusAfterTick(deaf.Pid()), "Suspended");
    ::kill(static_cast<pid_t>(deaf.Pid()), SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, NotRespondingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("None");
                         });

}  // namespace
}  // namespace kestrin

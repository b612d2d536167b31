// The Status column of the Processes view against the real state of its processes.
#include <signal.h>

#include "ProcessesViewFixture.h"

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

}  // namespace
}  // namespace kestrin

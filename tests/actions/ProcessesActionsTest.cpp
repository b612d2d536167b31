// The process and window actions of the Processes tab, on two X clients of a private
// display without a window manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <cstdlib>
#include <memory>

#include "ListRows.h"
#include "ProcessesViews.h"
#include "UiDriver.h"
#include "XvfbServer.h"
#include "actions/ProcessActions.h"
#include "app/CKestrinApp.h"
#include "details/CDetailsView.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessRecord.h"
#include "settings/SettingsFile.h"
#include "ui/CCoolListCtrl.h"

namespace kestrin {
namespace {

using test::AnswerWhenShown;

// An X client with one window that takes the close request; ends when the test does.
class WindowClient {
public:
    // Reads the client's first line, "window <id>", and keeps the field after the first space; a
    // missing or unreadable line leaves 0, which SetUp asserts against.
    explicit WindowClient(const QString& title) {
        m_process.start(ACTIONS_WINDOW_CLIENT, {title});
        m_process.waitForStarted(5000);
        const QString line = ReadLine();
        m_window = line.section(' ', 1).toUInt();
    }
    // Closing the client's standard input makes it end on its own; it is killed only if that takes
    // over 3 seconds, and the last wait reaps it either way.
    ~WindowClient() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    std::uint32_t Pid() const { return static_cast<std::uint32_t>(m_process.processId()); }
    std::uint32_t Window() const { return m_window; }
    QProcess& Process() { return m_process; }
    // Waits in turns of up to `milliseconds` until a whole line is buffered; if a wait fails
    // first, whatever is buffered, possibly nothing, is returned. Trimming drops the newline.
    QString ReadLine(int milliseconds = 10000) {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(milliseconds)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
    std::uint32_t m_window = 0;
};

// The test's own look at the display.
class Display {
public:
    // A null display name makes xcb use DISPLAY, which SetUp has pointed at the Xvfb server before
    // any test body builds this object.
    Display() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~Display() { xcb_disconnect(m_c); }
    // VIEWABLE needs the window and all its ancestors mapped; a failed request, as for a destroyed
    // window, gives no reply and so reads false.
    bool Viewable(std::uint32_t window) {
        auto* reply =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }
    QSize Size(std::uint32_t window) {
        auto* reply = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        std::free(reply);
        return size;
    }
    // The first screen's root, whose size is the full screen that Maximize is checked against.
    std::uint32_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    std::uint32_t Focus() {
        auto* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const std::uint32_t focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }

private:
    xcb_connection_t* m_c;
};

class ProcessesActionsTest : public ::testing::Test {
protected:
    // DISPLAY is switched before the clients start, so they and the views connect to the private
    // server; the old value is kept for TearDown. The settings file lives in the temporary
    // directory.
    void SetUp() override {
        if (!m_xvfb.IsRunning())
            GTEST_SKIP() << "Xvfb is not available";
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.Display().toLocal8Bit());
        m_app.m_strSettingsPath = m_dir.filePath(kSettingsFileName);
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        m_app.m_dwOwnPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
        m_first = std::make_unique<WindowClient>("First client");
        m_second = std::make_unique<WindowClient>("Second client");
        ASSERT_NE(m_first->Window(), 0u);
        ASSERT_NE(m_second->Window(), 0u);

        ASSERT_TRUE(test::StartProcessesViews(m_details, m_view));
        m_view->Actions()->SetGracePeriod(400);
        // Both clients are apps: each has a row that opens into its window.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Sending a timer event straight to the view makes it handle a tick at every poll
                // instead of waiting for its own timer.
                QTimerEvent tick(0);
                QCoreApplication::sendEvent(m_view.get(), &tick);
                // Both rows must exist and be collapsed; RowState gives -1 while a row is missing.
                return RowState(m_first->Pid()) == RS_COLLAPSED &&
                       RowState(m_second->Pid()) == RS_COLLAPSED;
            },
            10000));
    }
    // The views go before the clients, so they are gone before the processes end. DISPLAY is
    // restored only when SetUp changed it, since a skipped run never touched it.
    void TearDown() override {
        m_view.reset();
        m_details.reset();
        m_first.reset();
        m_second.reset();
        if (m_xvfb.IsRunning())
            qputenv("DISPLAY", m_savedDisplay);
    }

    CoolListModel& Model() const { return *m_view->List()->Model(); }
    int RowOf(std::uint32_t pid, bool windowRow = false) const {
        return test::RowOfProcess(Model(), pid, windowRow);
    }
    int RowState(std::uint32_t pid) const {
        const int row = RowOf(pid);
        return row < 0 ? -1 : Model().Data(row)->state;
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void ClickRow(int row) {
        ASSERT_GE(row, 0);
        ASSERT_TRUE(test::ClickListRow(*m_view->List(), row));
    }
    // Opens the context menu on the list's viewport and picks a top-level item by its text without
    // mnemonics.
    bool Choose(const QString& item) {
        return test::ChooseFromMenu(m_view->List()->viewport(), {item});
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
    QTemporaryDir m_dir;
    CKestrinApp m_app;
    std::unique_ptr<WindowClient> m_first;
    std::unique_ptr<WindowClient> m_second;
    std::unique_ptr<CDetailsView> m_details;
    std::unique_ptr<CProcessesView> m_view;
};

TEST_F(ProcessesActionsTest, EndTaskAsksTheAppsWindowToClose) {
    const std::uint32_t pid = m_second->Pid();  // the process forgets it once ended
    ClickRow(RowOf(pid));
    // Armed before the click: if the modal box runs its own event loop, the click returns only
    // after the polling timer has pressed End inside it.
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    QTest::mouseClick(m_view->EndTaskButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed->done);
    // The client prints this only when it receives WM_DELETE_WINDOW, so the request reached the
    // window itself.
    EXPECT_EQ(m_second->ReadLine(), "close requested");
    // It ended by itself, as asked, before any signal was due.
    ASSERT_TRUE(m_second->Process().waitForFinished(5000));
    // A signal would show as a crash exit; a normal exit with code 0 means the client closed on
    // the request.
    EXPECT_EQ(m_second->Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second->Process().exitCode(), 0);
    EXPECT_EQ(m_first->Process().state(), QProcess::Running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
}

// After End task the ended app's row goes and nothing is selected in its place: no
// neighbour is chosen for the user, before or after the list gets the focus back.
TEST_F(ProcessesActionsTest, EndTaskLeavesNoNeighbourSelected) {
    const std::uint32_t pid = m_second->Pid();  // the process forgets it once ended
    ClickRow(RowOf(pid));
    ASSERT_EQ(m_view->List()->SelectedRow(), RowOf(pid));
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    QTest::mouseClick(m_view->EndTaskButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed->done);
    ASSERT_TRUE(m_second->Process().waitForFinished(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(pid) < 0; }, 10000));
    // Three ticks 100 ms apart let the view refresh several times after the row went, before the
    // selection is checked.
    for (int i = 0; i < 3; ++i) {
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(m_view.get(), &tick);
        QTest::qWait(100);
    }
    // Giving the list focus covers the case where regaining focus would select a row.
    m_view->List()->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->List()->SelectedRow(), -1);
    EXPECT_TRUE(m_view->List()->selectionModel()->selectedRows().isEmpty());
    // With nothing selected End task has no target, so the button is off.
    EXPECT_FALSE(m_view->EndTaskButton()->isEnabled());
}

TEST_F(ProcessesActionsTest, WindowRowsMinimiseMaximiseAndSwitchToTheirWindow) {
    Display display;
    ClickRow(RowOf(m_first->Pid()));
    // Right opens the selected app row into its window row, which is then found with windowRow
    // set.
    QTest::keyClick(m_view->List(), Qt::Key_Right);
    ASSERT_EQ(RowState(m_first->Pid()), RS_EXPANDED);
    ClickRow(RowOf(m_first->Pid(), true));

    ASSERT_TRUE(Choose("Minimize"));
    // No window manager runs, so the change seen comes from the action alone; polled for up to 5
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !display.Viewable(m_first->Window()); }, 5000));
    EXPECT_TRUE(display.Viewable(m_second->Window()));

    ASSERT_TRUE(Choose("Switch To"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.Viewable(m_first->Window()); }, 5000));
    // Switch To must both map the window again and give it the input focus.
    EXPECT_EQ(display.Focus(), m_first->Window());

    ASSERT_TRUE(Choose("Maximize"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return display.Size(m_first->Window()) == display.Size(display.Root()); }, 5000));
    // 320 by 200 is the size the client tool gives its window, so the second window kept its size.
    EXPECT_EQ(display.Size(m_second->Window()), QSize(320, 200));

    // End Task on the window row closes that window only.
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    ASSERT_TRUE(Choose("End task"));
    ASSERT_TRUE(confirmed->done);
    EXPECT_EQ(m_first->ReadLine(), "close requested");
    EXPECT_EQ(m_second->Process().state(), QProcess::Running);
}

TEST_F(ProcessesActionsTest, KeysOpenAndCloseRowsFindRowsAndGoToDetails) {
    ClickRow(RowOf(m_first->Pid()));
    // Plus, Left, the Expand item and Minus each switch the row; the window row exists only while
    // the row is expanded.
    QTest::keyClick(m_view->List(), Qt::Key_Plus);
    EXPECT_EQ(RowState(m_first->Pid()), RS_EXPANDED);
    EXPECT_GE(RowOf(m_first->Pid(), true), 0);
    QTest::keyClick(m_view->List(), Qt::Key_Left);
    EXPECT_EQ(RowState(m_first->Pid()), RS_COLLAPSED);
    EXPECT_LT(RowOf(m_first->Pid(), true), 0);
    ASSERT_TRUE(Choose("Expand"));
    EXPECT_EQ(RowState(m_first->Pid()), RS_EXPANDED);
    QTest::keyClick(m_view->List(), Qt::Key_Minus);
    EXPECT_EQ(RowState(m_first->Pid()), RS_COLLAPSED);

    // Typing the start of a name selects the first row that has it.
    ClickRow(RowOf(m_first->Pid()) > 0 ? 0 : 1);
    // Characters are typed one at a time. Both clients run the same program, so either row may be
    // the first match.
    QTest::keyClicks(m_view->List(), "actions_window");
    const RowData* found = Model().Data(m_view->List()->SelectedRow());
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->record, nullptr);
    EXPECT_TRUE(found->record->pid == m_first->Pid() || found->record->pid == m_second->Pid());

    // The spy records each processRequested emission; its first argument is the PID asked for.
    QSignalSpy asked(m_view.get(), &CProcessesView::processRequested);
    ClickRow(RowOf(m_second->Pid()));
    ASSERT_TRUE(Choose("Go to Details"));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toUInt(), m_second->Pid());

    // Delete does what "End task" does.
    auto confirmed = AnswerWhenShown("confirmBox", "End");
    // Delete acts on the second client's row, selected above for Go to Details.
    QTest::keyClick(m_view->List(), Qt::Key_Delete);
    ASSERT_TRUE(confirmed->done);
    EXPECT_EQ(m_second->ReadLine(), "close requested");
}

}  // namespace
}  // namespace kestrin
